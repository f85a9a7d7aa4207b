#pragma once
// A tween of one value (a float, a 2D or a 3D vector) from a start to an end over a duration,
// handing every new value to a setter. The start is either given, or read from a getter when
// play begins (after the delay), so a delayed tween starts from wherever the value is then.
// At the end the setter receives the end value exactly.
#include <functional>
#include <utility>

#include "engine/scene/Vector2.h"
#include "engine/scene/Vector3.h"
#include "engine/tween/Tween.h"

namespace engine {

class Tweener : public Tween {
public:
    float duration() const { return static_cast<float>(LoopDuration()); }

protected:
    explicit Tweener(float duration) : Tween(kDefaultEase) { loopDuration_ = duration > 0.0f ? duration : 0.0f; }
};

namespace detail {
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vector2 Lerp(Vector2 a, Vector2 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }
inline Vector3 Lerp(Vector3 a, Vector3 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)}; }
}  // namespace detail

template <class V>
class ValueTween final : public Tweener {
public:
    using Getter = std::function<V()>;
    using Setter = std::function<void(V)>;

    // Use the factories of Tweens.
    ValueTween(V from, V to, float duration, Setter setter)
        : Tweener(duration), from_(from), to_(to), setter_(std::move(setter)) {}
    ValueTween(Getter getter, V to, float duration, Setter setter)
        : Tweener(duration), to_(to), getter_(std::move(getter)), setter_(std::move(setter)) {}

    V startValue() const { return from_; }
    V endValue() const { return to_; }
    // The value last handed to the setter (the start before the first update).
    V value() const { return value_; }

protected:
    void OnPlayBegins() override {
        if (getter_) from_ = getter_();
        value_ = from_;
    }
    void Apply(double, double to, bool) override {
        const float u = EasedFraction(to);
        // The ends are exact, whatever the arithmetic in between gives.
        value_ = to >= LoopDuration() ? to_ : (to <= 0.0 ? from_ : detail::Lerp(from_, to_, u));
        if (setter_) setter_(value_);
    }
    void ReleaseCallbacks() override {
        Tweener::ReleaseCallbacks();
        getter_ = nullptr;
        setter_ = nullptr;
    }

private:
    V from_{};
    V to_{};
    V value_{};
    Getter getter_;
    Setter setter_;
};

using FloatTween = ValueTween<float>;
using Vector2Tween = ValueTween<Vector2>;
using Vector3Tween = ValueTween<Vector3>;

}  // namespace engine
