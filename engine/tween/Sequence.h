#pragma once
// A sequence: tweens and callbacks placed on one timeline and played as one tween (with its
// own delay, loops, easing of the whole timeline, callbacks and Kill). Tweens added to a
// sequence leave the tween manager: the sequence moves them, and they cannot be killed or
// changed on their own any more. Their delay and loops count as part of their length.
//
// Entries are played in the order of their start time (entries with the same start in the
// order they were added), so a later entry wins over an earlier one on the same value. A
// callback placed at time t runs once in the frame in which the timeline reaches t. Restart
// loops put every tween back to its start before the timeline begins again.
//
// A sequence is built before it begins to play; changing it afterwards raises
// InvalidOperationError. A tween inside whose target has been destroyed is skipped.
#include <memory>
#include <vector>

#include "engine/tween/Tween.h"

namespace engine {

class Sequence final : public Tween {
public:
    // Use Tweens::NewSequence.
    Sequence();
    ~Sequence() override;

    // At the end of the timeline.
    Sequence& Append(const std::shared_ptr<Tween>& tween);
    // At the start of the entry appended or inserted last (0 when there is none).
    Sequence& Join(const std::shared_ptr<Tween>& tween);
    // At atSeconds from the sequence's start; the timeline grows to hold it.
    Sequence& Insert(float atSeconds, const std::shared_ptr<Tween>& tween);
    Sequence& AppendCallback(Callback callback);
    Sequence& InsertCallback(float atSeconds, Callback callback);
    // Empty time at the end of the timeline.
    Sequence& AppendInterval(float seconds);

    // Number of tweens and callbacks placed.
    int entryCount() const { return static_cast<int>(items_.size()); }

protected:
    void Apply(double from, double to, bool fire) override;
    void OnPlayBegins() override;
    void Rewind() override;
    bool StepsThrough() const override { return true; }
    void ReleaseCallbacks() override;

private:
    struct Item {
        double start = 0.0;
        double length = 0.0;
        std::shared_ptr<Tween> tween;  // or
        Callback callback;
    };

    void Place(double at, const std::shared_ptr<Tween>& tween);
    void PlaceCallback(double at, Callback callback);
    double Mapped(double pos) const;

    std::vector<Item> items_;
    double lastStart_ = 0.0;
};

}  // namespace engine
