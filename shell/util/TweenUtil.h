#pragma once
// Tweens for scripts: a float handed to a Lua function, and moves of a node along a quadratic
// Bézier curve. Each returns the tween, so the script can add easing, a delay or callbacks.
// The Bézier tweens take the node's scene object as their target: they stop when it is
// destroyed.
#include <memory>

#include "engine/scene/Transform.h"
#include "engine/scene/Vector3.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "engine/tween/Tween.h"

namespace Framework {

class TweenUtil {
public:

    // Tweens a float from fromValue to toValue over duration seconds; each update calls
    // callback(callObject, value), the call object first (nil when absent).
    static std::shared_ptr<engine::Tween> To(float fromValue, float toValue, float duration,
                                             const engine::script::LuaFunctionRef& callback,
                                             const engine::script::LuaTableRef& callObject);

    // Moves the node's world position from where it is now, through the control point
    // middlePoint, to targetPoint over duration seconds.
    static std::shared_ptr<engine::Tween> BezierTo2(engine::Transform& transform, engine::Vector3 middlePoint,
                                                    engine::Vector3 targetPoint, float duration);
    // The same with local positions.
    static std::shared_ptr<engine::Tween> BezierLocalTo2(engine::Transform& transform, engine::Vector3 middlePoint,
                                                         engine::Vector3 targetPoint, float duration);
    // The same, starting from pos instead of the current position.
    static std::shared_ptr<engine::Tween> BezierTo2_WithPos(engine::Transform& transform, engine::Vector3 middlePoint,
                                                            engine::Vector3 targetPoint, float duration, engine::Vector3 pos);
    static std::shared_ptr<engine::Tween> BezierLocalTo2_WithPos(engine::Transform& transform, engine::Vector3 middlePoint,
                                                                 engine::Vector3 targetPoint, float duration,
                                                                 engine::Vector3 pos);
};

}  // namespace Framework
