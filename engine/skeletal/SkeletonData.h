#pragma once
// Skeleton data: a named set of armatures, each with its animations (name, duration, how many
// times it plays) and its setup pose: bones (a tree of 2D transforms), and slots on the bones
// that show one image of the texture atlas each, in drawing order. Parsed from a skeleton file (ObjectDataParser for the JSON form,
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
    // A 2D transform of the skeleton's space (x right, y down; angles in degrees, clockwise).
    struct Transform2D {
        float x = 0, y = 0;
        float skX = 0, skY = 0;  // rotation of the y axis (skX) and of the x axis (skY)
        float scX = 1, scY = 1;
    };
    struct BoneData {
        std::string name;
        std::int32_t parent = -1;  // index of the parent bone, -1 for a root
        Transform2D transform;     // relative to the parent
    };
    struct DisplayData {
        std::string name;          // the sub-texture of the atlas
        Transform2D transform;     // relative to the slot's bone; the image is centred on it
    };
    struct SlotData {
        std::string name;
        std::int32_t bone = -1;
        std::int32_t displayIndex = 0;  // -1: shows nothing
        std::vector<DisplayData> displays;  // from the default skin
    };
    struct ArmatureData {
        std::string name;
        std::vector<BoneData> bones;  // parents before their children
        std::vector<SlotData> slots;  // in drawing order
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
