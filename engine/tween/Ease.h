#pragma once
// Easing functions: the shape of a tween's progress. Each maps the fraction of the duration
// elapsed (0 … 1) to the fraction of the change applied; every one gives exactly 0 at 0 and
// exactly 1 at 1. Back and elastic overshoot between the ends.
//
// The default easing of every tween is OutQuad (fast start, gentle stop).
#include <cstdint>
#include <functional>

namespace engine {

enum class Ease : std::int32_t {
    Linear = 0,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// A custom easing: fraction of time in, fraction of change out (it should give 0 at 0 and 1
// at 1; the tween applies its end values exactly at the end whatever it returns).
using EaseFunction = std::function<float(float)>;

// The eased fraction for t (t is clamped to 0 … 1). An unknown value eases linearly.
float EaseValue(Ease ease, float t);

// The name of an easing ("OutQuad"), for messages and the scripts' enumeration.
const char* EaseName(Ease ease);

}  // namespace engine
