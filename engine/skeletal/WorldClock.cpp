/*
 * Advances the armatures in its list by scaled time, dropping references whose armature is gone.
 */
#include "engine/skeletal/WorldClock.h"

#include <algorithm>

#include "engine/skeletal/Armature.h"

namespace engine::skeletal {

void WorldClock::Add(const Ref<Armature>& armature) {
    // An armature listed twice would be advanced twice per frame.
    if (!armature || Contains(armature.Get())) return;
    armatures_.push_back(armature);
}

void WorldClock::Remove(const Armature* armature) {
    // Emptied references go in the same pass.
    armatures_.erase(std::remove_if(armatures_.begin(), armatures_.end(),
                                    [armature](const Ref<Armature>& a) { return !a || a.Get() == armature; }),
                     armatures_.end());
}

bool WorldClock::Contains(const Armature* armature) const {
    for (const auto& a : armatures_)
        if (a.Get() == armature && armature) return true;
    return false;
}

std::size_t WorldClock::count() const {
    std::size_t n = 0;
    for (const auto& a : armatures_)
        if (a) ++n;
    return n;
}

void WorldClock::AdvanceTime(float passedTime) {
    // Time never runs backwards; a passed time of 0.5 at scale 2 advances everything by 1.0.
    if (passedTime < 0.0f) passedTime = 0.0f;
    const float scaled = passedTime * timeScale_;
    time_ += scaled;
    // Iterating a copy lets an armature call Add or Remove from its own advance without
    // invalidating this loop.
    auto snapshot = armatures_;
    for (const auto& a : snapshot) {
        Armature* arm = a.Get();
        // An inactive armature is skipped but stays listed, so it resumes once active again.
        if (arm && arm->isActiveAndEnabled()) arm->AdvanceTime(scaled);
    }
    armatures_.erase(std::remove_if(armatures_.begin(), armatures_.end(), [](const Ref<Armature>& a) { return !a; }),
                     armatures_.end());
}

}  // namespace engine::skeletal
