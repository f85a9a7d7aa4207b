#pragma once
// A curve of two keys with flat tangents at both: between the keys the value follows the cubic
// ease a + (b - a) * (3u^2 - 2u^3), u the fraction of the way from the first key's time to the
// second's; before the first key it holds a, after the second b. The keys may come in either
// order of time (the earlier one is the first); a time that is no number reads the first key.
namespace Framework {

struct AnimationCurve {
    float time0 = 0.0f;
    float value0 = 0.0f;
    float time1 = 1.0f;
    float value1 = 1.0f;

    constexpr float Evaluate(float time) const {
        if (time1 < time0) return AnimationCurve{time1, value1, time0, value0}.Evaluate(time);
        if (!(time > time0)) return value0;
        if (time >= time1) return value1;
        const float u = (time - time0) / (time1 - time0);
        return value0 + (value1 - value0) * (u * u * (3.0f - 2.0f * u));
    }
};

}  // namespace Framework
