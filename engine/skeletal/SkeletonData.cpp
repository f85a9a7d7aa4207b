/*
 * Finds armatures and animations by name with linear scans over the parsed vectors.
 */
#include "engine/skeletal/SkeletonData.h"

namespace engine::skeletal {

const SkeletonData::AnimationData* SkeletonData::ArmatureData::GetAnimation(const std::string& animationName) const {
    // The first match wins when names repeat. The pointer aims into the vector, so it dangles once
    // that vector changes or Dispose clears the armatures.
    for (const auto& a : animations)
        if (a.name == animationName) return &a;
    return nullptr;
}

const SkeletonData::ArmatureData* SkeletonData::GetArmature(const std::string& armatureName) const {
    for (const auto& a : armatures)
        if (a.name == armatureName) return &a;
    return nullptr;
}

std::vector<std::string> SkeletonData::armatureNames() const {
    std::vector<std::string> out;
    out.reserve(armatures.size());
    for (const auto& a : armatures) out.push_back(a.name);
    return out;
}

}  // namespace engine::skeletal
