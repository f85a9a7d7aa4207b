/*
 * Builds a timeline of tweens and callbacks and plays it as a single tween. The Append, Join and
 * Insert calls go through Place or PlaceCallback, which fix an entry's start and stretch
 * loopDuration_. Once play begins, the entries are sorted and the base class drives Apply with the
 * stretch of timeline covered by a step; Apply moves the tweens inside through Goto and runs the
 * callbacks passed.
 */
#include "engine/tween/Sequence.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/tween/TweenTiming.h"

namespace engine {

// Linear rather than the usual default easing, so that entries play at the times they were placed
// unless an easing is set.
Sequence::Sequence() : Tween(Ease::Linear) {}

Sequence::~Sequence() = default;

void Sequence::Place(double at, const std::shared_ptr<Tween>& tween) {
    CheckChangeable("add to");
    if (!tween) throw ArgumentError("a sequence cannot hold an absent tween");
    if (tween.get() == this) throw InvalidOperationError("a sequence cannot hold itself");
    if (tween->owner_) throw InvalidOperationError("the tween is in a sequence already");
    if (!tween->active_) throw InvalidOperationError("the tween has ended");
    if (tween->started_ || tween->applied_) throw InvalidOperationError("the tween has begun to play");
    for (const Tween* t = this; t; t = t->owner_)
        if (t == tween.get()) throw InvalidOperationError("a sequence cannot hold a sequence it is in");
    // Must come before FullLength: with an owner, an endless tween counts as one loop, while
    // without one its length would be infinite. The checks above come first, so a refused tween is
    // left unchanged.
    tween->owner_ = this;  // the tween manager drops it at its next pass
    ++leftManager_;
    Item item;
    item.start = at < 0.0 ? 0.0 : at;
    item.length = tween->FullLength();
    item.tween = tween;
    lastStart_ = item.start;
    loopDuration_ = std::max(loopDuration_, item.start + item.length);
    items_.push_back(std::move(item));
}

void Sequence::PlaceCallback(double at, Callback callback) {
    CheckChangeable("add to");
    Item item;
    item.start = at < 0.0 ? 0.0 : at;
    item.callback = std::move(callback);
    // A Join after a callback therefore lines up with the callback.
    lastStart_ = item.start;
    loopDuration_ = std::max(loopDuration_, item.start);
    items_.push_back(std::move(item));
}

Sequence& Sequence::Append(const std::shared_ptr<Tween>& tween) {
    Place(loopDuration_, tween);
    return *this;
}

Sequence& Sequence::Join(const std::shared_ptr<Tween>& tween) {
    // After appending A (1 s) and B (2 s), a joined tween starts at 1, together with B.
    Place(lastStart_, tween);
    return *this;
}

Sequence& Sequence::Insert(float atSeconds, const std::shared_ptr<Tween>& tween) {
    Place(atSeconds, tween);
    return *this;
}

Sequence& Sequence::AppendCallback(Callback callback) {
    PlaceCallback(loopDuration_, std::move(callback));
    return *this;
}

Sequence& Sequence::InsertCallback(float atSeconds, Callback callback) {
    PlaceCallback(atSeconds, std::move(callback));
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    CheckChangeable("add to");
    // lastStart_ stays as it was, so a Join after an interval still goes to the last entry's
    // start.
    if (seconds > 0.0f) loopDuration_ += seconds;
    return *this;
}

void Sequence::OnPlayBegins() {
    // Apply relies on this order. Sorting once is enough, because entries cannot be added after
    // play has begun.
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.start < b.start; });
}

double Sequence::Mapped(double pos) const {
    // Easing of the whole timeline; the markers for "before the start" and "beyond the end"
    // pass unchanged.
    if (IsLinear() || pos <= 0.0 || pos >= loopDuration_) return pos;
    // With OutQuad on a 2 s timeline, 1 s maps to 2 * 0.75 = 1.5 s.
    return loopDuration_ * EasedFraction(pos);
}

void Sequence::Apply(double from, double to, bool fire) {
    from = Mapped(from);
    to = Mapped(to);
    // Direction is judged after mapping, since an easing that swings back runs the entries
    // backward while time moves on.
    if (to >= from) {
        for (std::size_t i = 0; i < items_.size() && IsActive(); ++i) {
            // Copies: a callback may drop the sequence's last outside handle.
            const double s = items_[i].start;
            if (items_[i].callback) {
                // The window leaves out from and includes to, so a callback at 0.5 runs in the
                // step 0 to 0.5 and not again in 0.5 to 1.
                if (fire && from + kTimeEpsilon < s && s <= to + kTimeEpsilon) {
                    Callback f = items_[i].callback;
                    f();
                }
                continue;
            }
            const std::shared_ptr<Tween> t = items_[i].tween;
            const double len = items_[i].length;
            if (to + kTimeEpsilon < s) continue;                        // not reached yet
            if (from >= 0.0 && from >= s + len - kTimeEpsilon) continue;  // at its end already
            if (t->TargetDestroyed()) continue;
            // An entry at 1 with length 2 and to = 3.5 gets 2, its exact end, even when the step
            // overshoots it.
            t->Goto(std::clamp(to - s, 0.0, len), fire);
        }
    } else {
        // Latest first, so that on a shared value the earliest entry has the last word when going
        // back.
        for (std::size_t k = items_.size(); k-- > 0 && IsActive();) {
            const double s = items_[k].start;
            if (items_[k].callback) {
                if (fire && to - kTimeEpsilon <= s && s < from - kTimeEpsilon) {
                    Callback f = items_[k].callback;
                    f();
                }
                continue;
            }
            const std::shared_ptr<Tween> t = items_[k].tween;
            const double len = items_[k].length;
            // A from above loopDuration_ means coming from beyond the end; entries then still have
            // to be put at their ends.
            if (to >= s + len - kTimeEpsilon && from <= loopDuration_) continue;  // not reached yet
            if (from <= s + kTimeEpsilon) continue;                            // at its start already
            if (t->TargetDestroyed()) continue;
            t->Goto(std::clamp(to - s, 0.0, len), fire);
        }
    }
}

void Sequence::Rewind() {
    // Every tween back to its start, latest first, without callbacks.
    for (std::size_t k = items_.size(); k-- > 0;) {
        const auto& item = items_[k];
        // A tween not yet applied has nothing to undo, and Goto could begin it too early.
        if (!item.tween || !item.tween->applied_ || item.tween->TargetDestroyed()) continue;
        item.tween->Goto(0.0, false);
    }
}

void Sequence::ReleaseCallbacks() {
    Tween::ReleaseCallbacks();
    for (auto& item : items_) {
        // Virtual, so a nested sequence passes the release on to its own entries.
        if (item.tween) item.tween->ReleaseCallbacks();
        item.callback = nullptr;
    }
}

}  // namespace engine
