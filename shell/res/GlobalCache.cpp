/*
 * Resets the shared scratch values by assignment and empties the containers in place, so the
 * vectors keep their capacity.
 */
#include "shell/res/GlobalCache.h"

namespace Core {

void GlobalCache::Reset() {
    Vector2 = engine::Vector2{};
    Vector3 = engine::Vector3{};
    Color = engine::Color{0.0f, 0.0f, 0.0f, 1.0f};
    ColorStates = ColorStateSet{};
    ListCacheBoneTimelines.clear();
    ListCacheSlotTimelines.clear();
    ListCacheConstraintTimelines.clear();
    IntHashSet.clear();
}

}  // namespace Core
