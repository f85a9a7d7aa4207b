/*
 * Blends three control points into one point of a quadratic curve; the weights a, b and c sum to
 * 1, so t = 0.5 mixes them as 0.25, 0.5, 0.25.
 */
#include "shell/util/BezierUtil.h"

namespace Framework {

engine::Vector3 BezierUtil::CalcBezierPoint(engine::Vector3 firstPoint, engine::Vector3 secondPoint,
                                            engine::Vector3 thirdPoint, float t) {
    const float u = 1.0f - t;
    const float a = u * u;
    const float b = 2.0f * t * u;
    const float c = t * t;
    return {a * firstPoint.x + b * secondPoint.x + c * thirdPoint.x, a * firstPoint.y + b * secondPoint.y + c * thirdPoint.y,
            a * firstPoint.z + b * secondPoint.z + c * thirdPoint.z};
}

}  // namespace Framework
