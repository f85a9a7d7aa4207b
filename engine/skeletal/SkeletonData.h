#pragma once
// Skeleton data: a named set of armatures, each with its setup pose (bones: a tree of 2D
// transforms; slots on the bones that show one image of the texture atlas each, in drawing
// order) and its animations (name, duration, how many times it plays, and the timelines that
// move bones and change what slots show). Parsed from a skeleton file (ObjectDataParser for the
// JSON form, BinaryDataParser for the "DBDT" form) and registered with a factory under a name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::skeletal {

class SkeletonData {
public:
    // One key of a timeline. Times are seconds from the animation's start; a key holds its
    // values until the next one, or moves towards the next key's values when it tweens (the
    // last key of a timeline tweens towards the first, so that a loop closes).
    struct Frame {
        float time = 0.0f;
        float duration = 0.0f;  // seconds to the next key
        bool tween = false;
        float easing = 0.0f;    // 0: straight; else the weight of an ease-in-out curve
        float v[4] = {0, 0, 0, 0};
    };
    // Keys in time order; empty: the timeline moves nothing.
    struct Timeline {
        std::vector<Frame> frames;
        bool empty() const { return frames.empty(); }
    };
    // What an animation does to one bone, on top of its setup pose: translate (x, y) adds to
    // the position, rotate (rotate, skew; degrees) adds to both axes' angles (rotate) and to
    // the y axis's (skew), scale (x, y) multiplies the scale.
    struct BoneTimeline {
        std::int32_t bone = -1;
        Timeline translate;
        Timeline rotate;
        Timeline scale;
    };
    // What an animation does to one slot: which display it shows (keys hold, v[0] the index,
    // -1 nothing) and its colour multipliers (r, g, b, a in 0..1; they tween).
    struct SlotTimeline {
        std::int32_t slot = -1;
        Timeline display;
        Timeline color;
    };
    struct AnimationData {
        std::string name;
        std::int32_t frames = 0;      // duration in frames of the armature's frame rate
        float duration = 0.0f;        // seconds: frames / frame rate
        std::int32_t playTimes = 1;   // 0: loops for ever
        float fadeInTime = 0.0f;      // seconds a cross-fade into it takes by default
        std::vector<BoneTimeline> boneTimelines;
        std::vector<SlotTimeline> slotTimelines;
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
        float color[4] = {1, 1, 1, 1};  // r, g, b, a multipliers of its images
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
