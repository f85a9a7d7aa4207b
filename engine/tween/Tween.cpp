/*
 * Turns a running clock into positions in a looping timeline. Advance adds frame time and calls
 * Goto, which handles the delay, works out loop and position, and fires the callbacks; Travel
 * splits the move at loop ends, and Segment mirrors yoyo loops before the derived class's Apply.
 * Sequences call Goto directly on the tweens inside them, also backward. Callbacks may kill the
 * tween, so Goto checks IsActive again after running one.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenTiming.h"

namespace engine {

namespace {
// Loops crossed in one step beyond which the intermediate ones are skipped, not played.
constexpr std::int64_t kMaxLoopsPerStep = 16;
}  // namespace

Tween::Tween(Ease defaultEase) : ease_(defaultEase) {}

Tween::~Tween() = default;

Tween& Tween::SetEase(Ease ease) {
    ease_ = ease;
    // EasedFraction prefers the function, so a leftover one would hide the new easing.
    easeFunction_ = nullptr;
    return *this;
}

Tween& Tween::SetEase(EaseFunction ease) {
    easeFunction_ = std::move(ease);
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    CheckChangeable("change the delay of");
    delay_ = seconds > 0.0f ? seconds : 0.0;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    CheckChangeable("change the loops of");
    loops_ = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    loopType_ = type;
    return *this;
}

Tween& Tween::SetIgnoreTimeScale(bool ignore) {
    ignoreTimeScale_ = ignore;
    return *this;
}

Tween& Tween::SetTarget(const Ref<SceneObject>& target) {
    target_ = target;
    // Lets TargetDestroyed tell a tween that was given no target from one whose target is gone.
    hasTarget_ = true;
    return *this;
}

Tween& Tween::OnStart(Callback f) {
    onStart_ = std::move(f);
    return *this;
}
Tween& Tween::OnUpdate(Callback f) {
    onUpdate_ = std::move(f);
    return *this;
}
Tween& Tween::OnComplete(Callback f) {
    onComplete_ = std::move(f);
    return *this;
}
Tween& Tween::OnKill(Callback f) {
    onKill_ = std::move(f);
    return *this;
}

// Guards delay, loops and sequence entries. A sequence stores a tween's length when it is placed,
// and Goto derives the loop from the total time, so a later change would leave the stored length
// stale or make the position jump.
void Tween::CheckChangeable(const char* what) const {
    if (owner_) throw InvalidOperationError(std::string("cannot ") + what + " a tween inside a sequence");
    if (started_) throw InvalidOperationError(std::string("cannot ") + what + " a tween that has begun to play");
}

bool Tween::IsActive() const {
    const Tween* t = this;
    while (t->owner_) t = t->owner_;
    // The outermost sequence decides, because a nested tween reaching its end keeps its own
    // active_ set.
    return t->active_;
}

double Tween::FullLength() const {
    const int loops = EffectiveLoops();
    if (loops < 0) return std::numeric_limits<double>::infinity();
    return delay_ + LoopDuration() * loops;
}

float Tween::Duration(bool includeLoops) const {
    const double d = LoopDuration();
    if (!includeLoops) return static_cast<float>(d);
    const int loops = EffectiveLoops();
    return loops < 0 ? -1.0f : static_cast<float>(d * loops);
}

float Tween::Elapsed(bool includeLoops) const {
    if (!applied_) return 0.0f;
    if (!includeLoops) return static_cast<float>(pos_);
    return static_cast<float>(std::max(0.0, time_ - delay_));
}

int Tween::CompletedLoops() const {
    if (!applied_) return 0;
    // loop_ counts from 0 and stays on the last loop at the end: after 3 loops it is 2, but 3 have
    // ended.
    if (completeFired_ && EffectiveLoops() > 0) return EffectiveLoops();
    return static_cast<int>(loop_);
}

float Tween::EasedFraction(double pos) const {
    const double d = LoopDuration();
    // A loop without length reads as finished, which also avoids dividing by zero.
    const float u = d > 0.0 ? static_cast<float>(pos / d) : 1.0f;
    if (u <= 0.0f) return 0.0f;
    if (u >= 1.0f) return 1.0f;
    if (easeFunction_) return easeFunction_(u);
    return EaseValue(ease_, u);
}

void Tween::Advance(double dt) {
    if (!active_ || paused_ || owner_) return;
    // A zero or negative step still goes through Goto, so a tween without delay can begin on it.
    Goto(time_ + (dt > 0.0 ? dt : 0.0), true);
}

// Takes an absolute time, not a step, so it can also go back. NaN and negative times read as 0.
void Tween::Goto(double time, bool fire) {
    if (!(time >= 0.0)) time = 0.0;
    if (!IsActive()) return;
    time_ = time;
    if (delay_ > 0.0 && time < delay_ - kTimeEpsilon) {
        // Inside the delay; a sequence that rewinds over it puts the tween back to its start.
        if (applied_ && (loop_ > 0 || pos_ > 0.0)) {
            Travel(0, 0.0, fire);
            // Lets OnComplete fire again when the tween is replayed.
            completeFired_ = false;
        }
        return;
    }
    if (!started_) {
        // Set before the hook and OnStart run, so a callback can no longer change delay or loops.
        // OnPlayBegins precedes Travel because the first Apply needs what it prepares, such as the
        // start value or the sorted entries.
        started_ = true;
        OnPlayBegins();
        if (fire && onStart_) {
            onStart_();
            if (!IsActive()) return;
        }
    }
    const double d = LoopDuration();
    const double e = std::max(0.0, time - delay_);
    const int loops = EffectiveLoops();
    std::int64_t newLoop = 0;
    double raw = 0.0;
    bool atEnd = false;
    // With a delay of 0.5 and 3 loops of 1 s, time 2 gives e = 1.5: loop 1, position 0.5. Time 3.5
    // gives e = 3 and is held at the end of loop 2, where the division would name a fourth loop.
    if (d <= 0.0 || (loops > 0 && e >= d * loops - kTimeEpsilon)) {
        atEnd = true;
        newLoop = loops > 0 ? loops - 1 : 0;
        raw = d;
        if (loops < 0) loops_ = 1;  // an empty timeline that loops for ever just ends
    } else {
        // Within the tolerance, a time just short of a loop's end counts as the next loop; the
        // clamp below turns the slightly negative position into 0.
        newLoop = static_cast<std::int64_t>(std::floor((e + kTimeEpsilon) / d));
        if (loops > 0 && newLoop > loops - 1) newLoop = loops - 1;
        raw = std::clamp(e - static_cast<double>(newLoop) * d, 0.0, d);
    }
    Travel(newLoop, raw, fire);
    if (!IsActive()) return;
    if (fire && onUpdate_) {
        onUpdate_();
        if (!IsActive()) return;
    }
    if (atEnd) {
        if (!completeFired_) {
            completeFired_ = true;
            if (fire && onComplete_) onComplete_();
            // A nested tween is not finished here, as its sequence may rewind and play it again.
            if (!owner_ && active_) Finish();
        }
    } else {
        completeFired_ = false;
    }
}

void Tween::Travel(std::int64_t newLoop, double raw, bool fire) {
    const double d = LoopDuration();
    if (!applied_) {
        applied_ = true;
        loop_ = 0;
        pos_ = -1.0;  // coming from before the start
    }
    if (!StepsThrough()) {
        // A value needs only the position it lands on.
        Segment(newLoop, newLoop == loop_ ? pos_ : -1.0, raw, fire);
    } else if (newLoop == loop_) {
        Segment(loop_, pos_, raw, fire);
    } else if (newLoop > loop_) {
        // Going from loop 0 at 0.8 to loop 2 at 0.3, with 1 s loops, plays 0.8 to 1, then loop 1
        // whole, then 0 to 0.3 of loop 2.
        Segment(loop_, pos_, d, fire);
        std::int64_t j = loop_ + 1;
        // Bounds the work when a step spans many very short loops; callbacks in the skipped loops
        // do not run.
        if (newLoop - loop_ > kMaxLoopsPerStep) j = newLoop;
        for (; j <= newLoop; ++j) {
            double from = 0.0;
            if (loopType_ == LoopType::Restart) {
                Rewind();
                // Marks the start as not yet passed, so callbacks at 0 run again in each restart
                // loop. Yoyo loops continue from 0, so one at the turning point is not repeated.
                from = -1.0;
            }
            Segment(j, from, j == newLoop ? raw : d, fire);
        }
    } else {
        Segment(loop_, pos_, 0.0, fire);
        std::int64_t j = loop_ - 1;
        if (loop_ - newLoop > kMaxLoopsPerStep) j = newLoop;
        for (; j >= newLoop; --j) {
            // Going back into a restart loop first puts the entries at that loop's end, silently,
            // so the backward pass has a state to undo.
            if (loopType_ == LoopType::Restart) Segment(j, -1.0, d, false);
            Segment(j, d, j == newLoop ? raw : 0.0, fire);
        }
    }
    loop_ = newLoop;
    pos_ = raw;
}

void Tween::Segment(std::int64_t loop, double rawFrom, double rawTo, bool fire) {
    const double d = LoopDuration();
    const bool reversed = loopType_ == LoopType::Yoyo && (loop % 2) == 1;
    if (!reversed) {
        Apply(rawFrom, rawTo, fire);
    } else {
        // On a 2 s loop, 0 to 0.5 becomes 2 to 1.5, which a sequence plays backward. The "before
        // the start" marker becomes d + 1, beyond the end.
        const double from = rawFrom < 0.0 ? d + 1.0 : d - rawFrom;
        Apply(from, d - rawTo, fire);
    }
}

void Tween::Kill(bool complete) {
    if (!active_) return;
    if (owner_) {
        Log::Warning("Kill ignored: the tween is inside a sequence, which controls it");
        return;
    }
    if (complete) {
        if (loops_ < 0) {
            // Complete the loop it is in.
            loops_ = static_cast<int>(std::min<std::int64_t>(loop_ + 1, std::numeric_limits<int>::max()));
        }
        Goto(delay_ + LoopDuration() * loops_, true);
        if (!active_) return;
        // Goto could not finish it (an earlier completion without an end): stop it anyway.
    }
    Finish();
}

void Tween::Finish() {
    if (!active_) return;
    // Cleared before OnKill runs, so a Kill from inside that callback returns at once.
    active_ = false;
    ++leftManager_;
    if (onKill_) {
        // Moved to a local, so the function outlives its own call even if the callback sets or
        // releases onKill_.
        Callback f = std::move(onKill_);
        onKill_ = nullptr;
        f();
    }
}

// Frees what the callbacks captured; one holding a shared handle to its own tween would otherwise
// keep it alive. Overrides should call this version too.
void Tween::ReleaseCallbacks() {
    onStart_ = nullptr;
    onUpdate_ = nullptr;
    onComplete_ = nullptr;
    onKill_ = nullptr;
    easeFunction_ = nullptr;
}

}  // namespace engine
