/*
 * Keeps every running tween in one list and moves the top-level ones once a frame, while the
 * factory functions build tweens and put them in that list. A factory passes its new tween through
 * Started to TweenManager::Add, which registers the frame system the first time; from then on
 * Update hands the frame's two deltas to Tick. The kill functions and the playing count walk the
 * same list. Tweens that ended or went into a sequence stay listed until no pass is running, and
 * then Compact takes them out.
 */
#include "engine/tween/Tweens.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/FrameSystems.h"
#include "engine/core/Time.h"
#include "engine/scene/SafeCall.h"

namespace engine {

class TweenManager {
public:
    static TweenManager& Instance() {
        static TweenManager m;
        return m;
    }

    void Add(const std::shared_ptr<Tween>& tween) {
        // managed_ marks a tween that is already listed, so calling Play on one that a factory
        // made does not get it moved twice a frame.
        if (tween->managed_) return;
        tween->managed_ = true;
        live_.push_back(tween);
        if (systemId_ == 0) systemId_ = FrameSystems::Add([] { Tweens::Update(); });
    }

    void Tick(float scaled, float unscaled) {
        // Tweens added during the pass are beyond n: they wait for the next frame.
        const std::size_t n = live_.size();
        // Counts nested passes, since a callback may call Tweens::Update itself. The inner pass
        // takes ticking_ from 2 to 1 and leaves the list alone; the outer one reaches 0 and
        // compacts, so the indexes of a running loop stay valid. Being a destructor, it also runs
        // when an exception leaves the loop.
        struct Pass {
            TweenManager& m;
            explicit Pass(TweenManager& manager) : m(manager) { ++m.ticking_; }
            ~Pass() {
                if (--m.ticking_ == 0) m.Compact();
            }
        } pass(*this);
        for (std::size_t i = 0; i < n; ++i) {
            Tween* t = live_[i].get();
            // A tween put into a sequence after its factory listed it has an owner and is passed
            // over here, even before Compact removes it.
            if (!t->active_ || t->owner_ || t->paused_) continue;
            if (t->TargetDestroyed()) {
                // Finished without another Advance, so the setter gets no further value once the
                // target is gone.
                SafeCall([&] { t->Finish(); });
                continue;
            }
            const double dt = t->ignoreTimeScale_ ? unscaled : scaled;
            // A tween whose step fails is ended, otherwise it would fail again on every frame.
            if (!SafeCall([&] { t->Advance(dt); })) SafeCall([&] { t->Finish(); });
        }
    }

    int KillWhere(bool complete, const SceneObject* target) {
        int count = 0;
        // Kill callbacks may make new tweens: walk what was there at the start only.
        const std::size_t n = live_.size();
        for (std::size_t i = 0; i < n; ++i) {
            std::shared_ptr<Tween> t = live_[i];
            if (!t->active_ || t->owner_) continue;
            // With a null target every top-level tween matches; with a target, tweens that never
            // got one are passed over.
            if (target && (!t->hasTarget_ || t->target_.Get() != target)) continue;
            ++count;
            SafeCall([&] { t->Kill(complete); });
            // If a callback threw and Kill left the tween active, it is ended here, so a counted
            // tween does not play on.
            if (t->active_) SafeCall([&] { t->Finish(); });
        }
        if (ticking_ == 0) Compact();
        return count;
    }

    int Playing() const {
        int count = 0;
        for (const auto& t : live_)
            if (t->active_ && !t->owner_) ++count;
        return count;
    }

private:
    void Compact() {
        if (seen_ == Tween::leftManager_) return;  // nothing ended since the last pass
        // Noted before the work below: a tween that ends while callbacks are released changes the
        // counter again and is picked up by the next call.
        seen_ = Tween::leftManager_;
        std::vector<std::shared_ptr<Tween>> dropped;
        // The stable form keeps the remaining tweens in the order they were added, which is the
        // order Tick moves them in.
        auto keep = std::stable_partition(live_.begin(), live_.end(), [](const std::shared_ptr<Tween>& t) { return t->active_ && !t->owner_; });
        for (auto it = keep; it != live_.end(); ++it) {
            (*it)->managed_ = false;
            // Only ended tweens lose their callbacks. One that left because a sequence owns it is
            // still active and needs its setter. The release waits until live_ is whole again, as
            // destroying captured objects can run other code.
            if (!(*it)->active_) dropped.push_back(std::move(*it));
        }
        live_.erase(keep, live_.end());
        // Ended tweens let go of their callbacks (and the Lua functions in them) now; a
        // handle kept elsewhere still reads the tween's state.
        for (auto& t : dropped) t->ReleaseCallbacks();
    }

    std::vector<std::shared_ptr<Tween>> live_;
    int systemId_ = 0;
    int ticking_ = 0;
    std::uint64_t seen_ = 0;
};

namespace {

// Keeps the concrete type, so a factory returns a FloatTween rather than a plain Tween. The tween
// is listed at once but first moves in a later pass, which leaves the caller time to configure it.
template <class T>
std::shared_ptr<T> Started(std::shared_ptr<T> tween) {
    TweenManager::Instance().Add(tween);
    return tween;
}

Ref<SceneObject> ObjectOf(Transform& transform) { return Ref<SceneObject>(&transform.gameObject()); }

// A tween of one property of a node, read and written only while the node lives (fallback
// stands in once it is gone); the node's object is the tween's target.
template <class Node, class V, class Get, class Set>
auto NodeTween(Node& node, V fallback, Get get, Set set, V to, float duration) {
    // The lambdas hold this Ref by value and test it at each call, because the node may be
    // destroyed between two frames.
    Ref<Node> ref(&node);
    auto t = Tweens::To([ref, fallback, get] { return ref ? get(*ref) : fallback; },
                        [ref, set](V v) {
                            if (ref) set(*ref, v);
                        },
                        to, duration);
    // The target is what lets Tick end the tween with its object and Tweens::Kill find it.
    t->SetTarget(ObjectOf(node));
    return t;
}

}  // namespace

// Null, ended and nested tweens are ignored.
void Tweens::Play(const std::shared_ptr<Tween>& tween) {
    if (tween && tween->IsActive() && !tween->IsNested()) TweenManager::Instance().Add(tween);
}

std::shared_ptr<FloatTween> Tweens::To(float from, float to, float duration, FloatTween::Setter setter) {
    return Started(std::make_shared<FloatTween>(from, to, duration, std::move(setter)));
}
std::shared_ptr<Vector2Tween> Tweens::To(Vector2 from, Vector2 to, float duration, Vector2Tween::Setter setter) {
    return Started(std::make_shared<Vector2Tween>(from, to, duration, std::move(setter)));
}
std::shared_ptr<Vector3Tween> Tweens::To(Vector3 from, Vector3 to, float duration, Vector3Tween::Setter setter) {
    return Started(std::make_shared<Vector3Tween>(from, to, duration, std::move(setter)));
}
std::shared_ptr<FloatTween> Tweens::To(FloatTween::Getter getter, FloatTween::Setter setter, float to, float duration) {
    return Started(std::make_shared<FloatTween>(std::move(getter), to, duration, std::move(setter)));
}
std::shared_ptr<Vector2Tween> Tweens::To(Vector2Tween::Getter getter, Vector2Tween::Setter setter, Vector2 to, float duration) {
    return Started(std::make_shared<Vector2Tween>(std::move(getter), to, duration, std::move(setter)));
}
std::shared_ptr<Vector3Tween> Tweens::To(Vector3Tween::Getter getter, Vector3Tween::Setter setter, Vector3 to, float duration) {
    return Started(std::make_shared<Vector3Tween>(std::move(getter), to, duration, std::move(setter)));
}

std::shared_ptr<FloatTween> Tweens::From(FloatTween::Getter getter, FloatTween::Setter setter, float from, float duration) {
    // The end must be read before the setter overwrites the value: at 5, From with 0 stores 5 as
    // the end, sets 0 and then plays from 0 to 5.
    const float to = getter ? getter() : 0.0f;
    if (setter) setter(from);
    return Started(std::make_shared<FloatTween>(from, to, duration, std::move(setter)));
}
std::shared_ptr<Vector3Tween> Tweens::From(Vector3Tween::Getter getter, Vector3Tween::Setter setter, Vector3 from,
                                           float duration) {
    const Vector3 to = getter ? getter() : Vector3{};
    // Called before the setter is moved into the tween, which would leave it unusable here.
    if (setter) setter(from);
    return Started(std::make_shared<Vector3Tween>(from, to, duration, std::move(setter)));
}

std::shared_ptr<Vector3Tween> Tweens::Move(Transform& transform, Vector3 to, float duration) {
    return NodeTween(transform, Vector3{}, [](Transform& n) { return n.position(); },
                     [](Transform& n, Vector3 v) { n.SetPosition(v); }, to, duration);
}

std::shared_ptr<Vector3Tween> Tweens::LocalMove(Transform& transform, Vector3 to, float duration) {
    return NodeTween(transform, Vector3{}, [](Transform& n) { return n.localPosition(); },
                     [](Transform& n, Vector3 v) { n.SetLocalPosition(v); }, to, duration);
}

std::shared_ptr<Vector3Tween> Tweens::Scale(Transform& transform, Vector3 to, float duration) {
    // The fallback is a scale of one, not zero, so a node that is gone reads as unscaled.
    return NodeTween(transform, Vector3::one(), [](Transform& n) { return n.localScale(); },
                     [](Transform& n, Vector3 v) { n.SetLocalScale(v); }, to, duration);
}

std::shared_ptr<Vector2Tween> Tweens::AnchorPos(RectTransform& transform, Vector2 to, float duration) {
    return NodeTween(transform, Vector2{}, [](RectTransform& n) { return n.anchoredPosition(); },
                     [](RectTransform& n, Vector2 v) { n.SetAnchoredPosition(v); }, to, duration);
}

std::shared_ptr<FloatTween> Tweens::AnchorPosX(RectTransform& transform, float to, float duration) {
    // Reads the other coordinate afresh at each write, so something else may move it during this
    // tween.
    return NodeTween(transform, 0.0f, [](RectTransform& n) { return n.anchoredPosition().x; },
                     [](RectTransform& n, float x) { n.SetAnchoredPosition({x, n.anchoredPosition().y}); }, to, duration);
}

std::shared_ptr<Sequence> Tweens::NewSequence() { return Started(std::make_shared<Sequence>()); }

int Tweens::KillAll(bool complete) { return TweenManager::Instance().KillWhere(complete, nullptr); }

int Tweens::Kill(const SceneObject& target, bool complete) { return TweenManager::Instance().KillWhere(complete, &target); }

int Tweens::PlayingCount() { return TweenManager::Instance().Playing(); }

// The frame system's entry; the overload below takes the two deltas from the caller instead.
void Tweens::Update() { Update(Time::deltaTime(), Time::unscaledDeltaTime()); }

void Tweens::Update(float scaledDelta, float unscaledDelta) { TweenManager::Instance().Tick(scaledDelta, unscaledDelta); }

}  // namespace engine
