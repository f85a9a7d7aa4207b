#pragma once
// Points on a quadratic Bézier curve.
#include "engine/scene/Vector3.h"

namespace Framework {

class BezierUtil {
public:

    // (1 - t)² · firstPoint + 2t(1 - t) · secondPoint + t² · thirdPoint, per component; t is
    // not clamped (0 gives firstPoint, 1 gives thirdPoint exactly).
    static engine::Vector3 CalcBezierPoint(engine::Vector3 firstPoint, engine::Vector3 secondPoint,
                                           engine::Vector3 thirdPoint, float t);
};

}  // namespace Framework
