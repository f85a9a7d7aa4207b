#pragma once
// A reusable entry of the skeletal runtime's per-animation timeline bookkeeping: the name of
// a slot, the slot timeline state kept for it, and whether the entry is taken in the current
// update.
#include <string>

namespace engine::skeletal {
class SlotTimelineState;
}

namespace Core {

struct CacheSlotTimeline {
    std::string name;
    engine::skeletal::SlotTimelineState* slotTimelineState = nullptr;  // not owned
    bool inUse = false;
};

}  // namespace Core
