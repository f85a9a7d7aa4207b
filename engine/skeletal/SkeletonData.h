#pragma once
// Skeleton data: a named set of armatures, each with its animations (name, duration, how many
// times it plays). Parsed from a skeleton file (ObjectDataParser for the JSON form,
// BinaryDataParser for the "DBDT" form) and registered with a factory under a name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::skeletal {

class SkeletonData {
public:
    struct AnimationData {
        std::string name;
        std::int32_t frames = 0;      // duration in frames of the armature's frame rate
        float duration = 0.0f;        // seconds: frames / frame rate
        std::int32_t playTimes = 1;   // 0: loops for ever
    };
    struct ArmatureData {
        std::string name;
        std::int32_t frameRate = 24;
        std::string defaultAnimation;  // empty when the armature has no animation
        std::vector<AnimationData> animations;

        // The animation of that name, or nullptr.
        const AnimationData* GetAnimation(const std::string& animationName) const;
    };

    std::string name;
    std::string version;
    std::int32_t frameRate = 24;
    float scale = 1.0f;  // the scale it was parsed with
    std::vector<ArmatureData> armatures;

    // The armature of that name, or nullptr.
    const ArmatureData* GetArmature(const std::string& armatureName) const;
    std::vector<std::string> armatureNames() const;

    // Drops the armatures (a factory disposing of data it removes).
    void Dispose() { armatures.clear(); }
};

}  // namespace engine::skeletal
