#pragma once
// The tween factories and the tween manager. Every tween made here plays at once (after its
// delay) and is advanced by the frame loop: the manager is an engine frame system (see
// engine/core/FrameSystems.h), registered when the first tween is made, that moves every
// playing tween by the frame's scaled time (Time::deltaTime) or, for tweens that ignore the
// time scale, by its real time (Time::unscaledDeltaTime).
//
// The transform tweens take the transform's scene object as their target, so they stop when
// it is destroyed.
#include <functional>
#include <memory>

#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tweener.h"

namespace engine {

class Tweens {
public:
    // From a given start to an end.
    static std::shared_ptr<FloatTween> To(float from, float to, float duration, FloatTween::Setter setter);
    static std::shared_ptr<Vector2Tween> To(Vector2 from, Vector2 to, float duration, Vector2Tween::Setter setter);
    static std::shared_ptr<Vector3Tween> To(Vector3 from, Vector3 to, float duration, Vector3Tween::Setter setter);
    // From the value the getter gives when play begins, to an end.
    static std::shared_ptr<FloatTween> To(FloatTween::Getter getter, FloatTween::Setter setter, float to, float duration);
    static std::shared_ptr<Vector2Tween> To(Vector2Tween::Getter getter, Vector2Tween::Setter setter, Vector2 to,
                                            float duration);
    static std::shared_ptr<Vector3Tween> To(Vector3Tween::Getter getter, Vector3Tween::Setter setter, Vector3 to,
                                            float duration);
    // From a given value (set at once) back to the value the getter gives now.
    static std::shared_ptr<FloatTween> From(FloatTween::Getter getter, FloatTween::Setter setter, float from, float duration);
    static std::shared_ptr<Vector3Tween> From(Vector3Tween::Getter getter, Vector3Tween::Setter setter, Vector3 from,
                                              float duration);

    // Transform tweens, from the current value when play begins.
    static std::shared_ptr<Vector3Tween> Move(Transform& transform, Vector3 to, float duration);
    static std::shared_ptr<Vector3Tween> LocalMove(Transform& transform, Vector3 to, float duration);
    static std::shared_ptr<Vector3Tween> Scale(Transform& transform, Vector3 to, float duration);
    static std::shared_ptr<Vector2Tween> AnchorPos(RectTransform& transform, Vector2 to, float duration);
    static std::shared_ptr<FloatTween> AnchorPosX(RectTransform& transform, float to, float duration);

    static std::shared_ptr<Sequence> NewSequence();

    // Kills every playing tween (with complete, each first goes to its end); returns how many.
    static int KillAll(bool complete = false);
    // Kills the playing tweens whose target is this object.
    static int Kill(const SceneObject& target, bool complete = false);
    // Playing tweens (not counting those inside sequences).
    static int PlayingCount();

    // One frame of the manager, as the frame loop runs it: every playing tween moves by the
    // frame's time. Tweens made during the pass first move in the next one.
    static void Update();
    static void Update(float scaledDelta, float unscaledDelta);

    // Hands a tween made elsewhere to the manager (the factories do it).
    static void Play(const std::shared_ptr<Tween>& tween);
};

}  // namespace engine
