#pragma once
// The clock of the skeletal world: it advances every armature added to it by the passed
// time times its time scale. Armatures are held weakly; destroyed ones drop out.
#include <vector>

#include "engine/scene/Ref.h"

namespace engine::skeletal {

class Armature;

class WorldClock {
public:
    // Seconds advanced so far (scaled).
    float time() const { return time_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }

    void Add(const Ref<Armature>& armature);
    void Remove(const Armature* armature);
    bool Contains(const Armature* armature) const;
    std::size_t count() const;

    // Advances the armatures in the order they were added; an armature added or removed
    // while they run takes part from the next advance.
    void AdvanceTime(float passedTime);

private:
    std::vector<Ref<Armature>> armatures_;
    float time_ = 0.0f;
    float timeScale_ = 1.0f;
};

}  // namespace engine::skeletal
