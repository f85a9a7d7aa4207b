#pragma once
// A tween: a change over time that the frame loop advances once per frame, on the engine's
// clock (scaled frame time, or real frame time when it ignores the time scale), so that the
// simulated clock drives it exactly.
//
// Timeline of one tween: its delay, then its loops one after the other, each LoopDuration()
// long. Restart loops begin again from the start; yoyo loops run forward and backward in
// turn. A tween created during a frame is first advanced in the next frame, by that frame's
// time: a 0.1 s tween created in frame N at 30 frames per second reaches its end, exactly,
// in frame N + 3.
//
// Callbacks: OnStart when play begins (after the delay), OnUpdate after every change of
// position, OnComplete when the end is reached, OnKill when the tween stops for any reason.
// A tween ends by reaching its end, by Kill (Kill(true) first jumps to the end and completes,
// Kill(false) stops where it is, without OnComplete), or when its target object is destroyed
// (stopped without completing, nothing more is called on it).
//
// Tweens are created by the factories of Tweens (or Sequence::...) and held by the tween
// manager while they play; a handle kept by the caller stays valid after the end and reads as
// inactive. An error escaping a callback is logged and stops that tween alone.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Ease.h"

namespace engine {

enum class LoopType : std::int32_t { Restart = 0, Yoyo = 1 };

class Sequence;
class TweenManager;

class Tween : public std::enable_shared_from_this<Tween> {
public:
    using Callback = std::function<void()>;

    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;
    virtual ~Tween();

    // ---- settings (each returns the tween, for chaining) ----
    Tween& SetEase(Ease ease);
    Tween& SetEase(EaseFunction ease);
    // Seconds before play begins (negative reads as 0).
    Tween& SetDelay(float seconds);
    // loops: how many times the timeline plays (1: once); -1 for ever. 0 reads as 1.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Advance by real frame time instead of the scaled frame time.
    Tween& SetIgnoreTimeScale(bool ignore = true);
    // The tween stops, without completing, once target is destroyed.
    Tween& SetTarget(const Ref<SceneObject>& target);
    Tween& OnStart(Callback f);
    Tween& OnUpdate(Callback f);
    Tween& OnComplete(Callback f);
    Tween& OnKill(Callback f);

    // ---- control ----
    // Stops the tween; with complete, it first goes to its end (values, callbacks, OnComplete).
    // A tween that loops for ever completes the loop it is in. Nothing happens on a tween
    // that has ended already, or on one inside a sequence (the sequence controls it).
    void Kill(bool complete = false);
    void Complete() { Kill(true); }
    void Pause() { paused_ = true; }
    void Play() { paused_ = false; }

    // ---- state ----
    // Not yet ended (inside a sequence: while the sequence is active).
    bool IsActive() const;
    bool IsPlaying() const { return IsActive() && !paused_; }
    // True once its end has been reached (with Kill(true) too).
    bool IsComplete() const { return completeFired_; }
    bool IsNested() const { return owner_ != nullptr; }
    // Seconds after the delay: one loop, or all loops (-1 when it loops for ever).
    float Duration(bool includeLoops = true) const;
    // Seconds played after the delay, in the current loop or in all.
    float Elapsed(bool includeLoops = true) const;
    float delay() const { return static_cast<float>(delay_); }
    int loops() const { return loops_; }
    LoopType loopType() const { return loopType_; }
    // Loops ended so far.
    int CompletedLoops() const;
    Ease ease() const { return ease_; }
    bool ignoresTimeScale() const { return ignoreTimeScale_; }
    const Ref<SceneObject>& target() const { return target_; }
    // True when a target was set and it has been destroyed since.
    bool TargetDestroyed() const { return hasTarget_ && !target_.IsAlive(); }

    // Moves the tween on by dt seconds (the tween manager does it once per frame).
    void Advance(double dt);
    // Goes to time (seconds since the tween began, delay included), calling the callbacks
    // passed on the way when fire is set. Used by sequences for the tweens inside them.
    void Goto(double time, bool fire);

protected:
    explicit Tween(Ease defaultEase);

    // Seconds of one loop (kept by the derived class in loopDuration_).
    double LoopDuration() const { return loopDuration_; }
    // Applies the state at `to` seconds into one loop (0 … LoopDuration), coming from `from`:
    // below 0 means from before the start, above LoopDuration from beyond the end.
    virtual void Apply(double from, double to, bool fire) = 0;
    // Called once, when play begins (after the delay).
    virtual void OnPlayBegins() {}
    // Back to the start before a restart loop (sequences put their tweens back).
    virtual void Rewind() {}
    // True when every position passed matters (a timeline with callbacks), not only the last
    // one of a step: then a step over loop ends plays the end of each loop it passes.
    virtual bool StepsThrough() const { return false; }
    // Called when the tween has ended, to let go of what it holds.
    virtual void ReleaseCallbacks();
    // Raises InvalidOperationError when play has begun or the tween sits in a sequence.
    void CheckChangeable(const char* what) const;
    bool HasPlayBegun() const { return started_; }

    // The eased fraction of one loop at pos seconds.
    float EasedFraction(double pos) const;
    bool IsLinear() const { return !easeFunction_ && ease_ == Ease::Linear; }

    // Loops in effect (a tween inside a sequence plays its loops once each, never for ever).
    int EffectiveLoops() const { return loops_ < 0 && owner_ ? 1 : loops_; }
    // Seconds of delay and all loops (the tween's length inside a sequence).
    double FullLength() const;

    double loopDuration_ = 0.0;

private:
    friend class Sequence;
    friend class TweenManager;

    void Travel(std::int64_t newLoop, double raw, bool fire);
    void Segment(std::int64_t loop, double rawFrom, double rawTo, bool fire);
    void Finish();

    Ease ease_;
    EaseFunction easeFunction_;
    double delay_ = 0.0;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    bool ignoreTimeScale_ = false;
    bool hasTarget_ = false;
    Ref<SceneObject> target_;
    Callback onStart_, onUpdate_, onComplete_, onKill_;

    double time_ = 0.0;        // seconds since the tween began, delay included
    std::int64_t loop_ = 0;    // loop of the last application
    double pos_ = 0.0;         // seconds into that loop (as played, before yoyo reversal)
    bool applied_ = false;     // a position has been applied since play began
    bool started_ = false;
    bool completeFired_ = false;
    bool active_ = true;
    bool paused_ = false;
    bool managed_ = false;     // held by the tween manager
    Tween* owner_ = nullptr;   // the sequence it sits in

    // Counts tweens that ended or went into a sequence: the manager tidies its list only
    // after a change.
    static inline std::uint64_t leftManager_ = 0;
};

}  // namespace engine
