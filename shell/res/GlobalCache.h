#pragma once
// Process-wide scratch objects that per-frame code (timeline updates, layout and trigger
// code) reuses instead of making new temporaries. Main thread only; whoever uses one sets it
// before reading it.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/scene/Vector2.h"
#include "engine/scene/Vector3.h"
#include "shell/res/CacheBoneTimeline.h"
#include "shell/res/CacheConstraintTimeline.h"
#include "shell/res/CacheSlotTimeline.h"

namespace Core {

class GlobalCache {
public:
    // The state colours of a selectable UI control.
    struct ColorStateSet {
        engine::Color normalColor;
        engine::Color highlightedColor;
        engine::Color pressedColor;
        engine::Color selectedColor;
        engine::Color disabledColor;
        float colorMultiplier;
        float fadeDuration;

        friend bool operator==(const ColorStateSet&, const ColorStateSet&) = default;
    };

    GlobalCache() = delete;

    static inline engine::Vector2 Vector2{};
    static inline engine::Vector3 Vector3{};
    static inline engine::Color Color{0.0f, 0.0f, 0.0f, 1.0f};
    static inline ColorStateSet ColorStates{};
    static inline std::vector<CacheBoneTimeline> ListCacheBoneTimelines{};
    static inline std::vector<CacheSlotTimeline> ListCacheSlotTimelines{};
    static inline std::vector<CacheConstraintTimeline> ListCacheConstraintTimelines{};
    static inline std::unordered_set<std::int32_t> IntHashSet{};

    // Back to the initial values.
    static void Reset();
};

}  // namespace Core
