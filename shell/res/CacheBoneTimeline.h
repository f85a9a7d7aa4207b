#pragma once
// A reusable entry of the skeletal runtime's per-animation timeline bookkeeping: the name of
// a bone, the bone timeline state kept for it, and whether the entry is taken in the current
// update.
#include <string>

namespace engine::skeletal {
class BoneTimelineState;
}

namespace Core {

struct CacheBoneTimeline {
    std::string name;
    engine::skeletal::BoneTimelineState* boneTimelineState = nullptr;  // not owned
    bool inUse = false;
};

}  // namespace Core
