/*
 * Turns script requests into engine tweens whose setter does the work on each update. The float
 * tween forwards its value to a Lua function. The four Bézier entry points differ only in start
 * point and coordinate space, and they share one helper that tweens elapsed time and maps it onto
 * the curve. The start point is read when the tween is created, so moving the node before a
 * delayed tween begins does not change the curve.
 */
#include "shell/util/TweenUtil.h"

#include "engine/scene/Ref.h"
#include "engine/tween/Tweens.h"
#include "shell/util/BezierUtil.h"

namespace Framework {

namespace {

// A time value tweened from 0 to duration with the default easing; at each update the node
// goes to the curve's point at time / duration. A duration of 0 lands on the target at once.
std::shared_ptr<engine::Tween> BezierMove(engine::Transform& transform, engine::Vector3 start, engine::Vector3 middle,
                                          engine::Vector3 target, float duration, bool local) {
    // The setter can run long after this call returns, so it holds a Ref and asks for the node at
    // each update instead of keeping the reference.
    engine::Ref<engine::Transform> node(&transform);
    auto tween = engine::Tweens::To(0.0f, duration, duration, [node, start, middle, target, duration, local](float time) {
        engine::Transform* t = node.Get();
        if (!t) return;
        // With duration 2, a time of 0.5 gives f = 0.25. The test also keeps a zero duration from
        // dividing by zero.
        const float f = duration > 0.0f ? time / duration : 1.0f;
        const engine::Vector3 p = BezierUtil::CalcBezierPoint(start, middle, target, f);
        if (local)
            t->SetLocalPosition(p);
        else
            t->SetPosition(p);
    });
    tween->SetTarget(engine::Ref<engine::SceneObject>(&transform.gameObject()));
    return tween;
}

}  // namespace

std::shared_ptr<engine::Tween> TweenUtil::To(float fromValue, float toValue, float duration,
                                             const engine::script::LuaFunctionRef& callback,
                                             const engine::script::LuaTableRef& callObject) {
    engine::FloatTween::Setter setter;
    // Without a callback the setter stays empty and the tween is still created and returned.
    if (callback) {
        setter = [callback, callObject](float value) { callback.Call(callObject, value); };
    }
    return engine::Tweens::To(fromValue, toValue, duration, std::move(setter));
}

std::shared_ptr<engine::Tween> TweenUtil::BezierTo2(engine::Transform& transform, engine::Vector3 middlePoint,
                                                    engine::Vector3 targetPoint, float duration) {
    return BezierMove(transform, transform.position(), middlePoint, targetPoint, duration, false);
}

std::shared_ptr<engine::Tween> TweenUtil::BezierLocalTo2(engine::Transform& transform, engine::Vector3 middlePoint,
                                                         engine::Vector3 targetPoint, float duration) {
    return BezierMove(transform, transform.localPosition(), middlePoint, targetPoint, duration, true);
}

std::shared_ptr<engine::Tween> TweenUtil::BezierTo2_WithPos(engine::Transform& transform, engine::Vector3 middlePoint,
                                                            engine::Vector3 targetPoint, float duration, engine::Vector3 pos) {
    return BezierMove(transform, pos, middlePoint, targetPoint, duration, false);
}

std::shared_ptr<engine::Tween> TweenUtil::BezierLocalTo2_WithPos(engine::Transform& transform, engine::Vector3 middlePoint,
                                                                 engine::Vector3 targetPoint, float duration,
                                                                 engine::Vector3 pos) {
    return BezierMove(transform, pos, middlePoint, targetPoint, duration, true);
}

}  // namespace Framework
