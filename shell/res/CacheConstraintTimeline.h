#pragma once
// A reusable entry of the skeletal runtime's per-animation timeline bookkeeping: the name of
// a constraint, the constraint timeline state kept for it, and whether the entry is taken in the current
// update.
#include <string>

namespace engine::skeletal {
class ConstraintTimelineState;
}

namespace Core {

struct CacheConstraintTimeline {
    std::string name;
    engine::skeletal::ConstraintTimelineState* constraintTimelineState = nullptr;  // not owned
    bool inUse = false;
};

}  // namespace Core
