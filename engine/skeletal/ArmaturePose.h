#pragma once
// The pose of an armature at one moment: each bone's transform relative to its parent, what
// each slot shows and its colour; and the sampling of an animation's timelines into a pose.
// Pure functions over the skeleton data: the armature component keeps one pose, samples its
// animation into it as the clock advances, and works out the bones' matrices that the renderer
// draws with.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/scene/Transform.h"
#include "engine/skeletal/SkeletonData.h"

namespace engine::skeletal {

struct ArmaturePose {
    std::vector<SkeletonData::Transform2D> bones;  // relative to the parent bone
    std::vector<std::int32_t> displayIndex;        // per slot; -1 shows nothing
    std::vector<std::array<float, 4>> color;       // per slot, r, g, b, a multipliers

    // The setup pose of arm.
    void Reset(const SkeletonData::ArmatureData& arm);
    // The setup pose with anim's timelines applied at time seconds into a play-through
    // (clamped to the animation's duration).
    void Sample(const SkeletonData::ArmatureData& arm, const SkeletonData::AnimationData& anim, float time);
    // this = from blended towards to by weight (0: from, 1: to); angles turn the short way,
    // displays switch at half way. The three poses are of one armature.
    void Blend(const ArmaturePose& from, const ArmaturePose& to, float weight);

    // The matrix of a transform: x axis rotated by skY, y axis by skX (degrees, skeleton space,
    // y down), scaled, then moved.
    static Transform::Matrix MatrixOf(const SkeletonData::Transform2D& t);
    // Each bone's matrix in the armature's space (parents come before their children).
    void WorldMatrices(const SkeletonData::ArmatureData& arm, std::vector<Transform::Matrix>& out) const;
};

// The values of a timeline at time t (seconds): the key at or before t, moved towards the next
// key when it tweens. angle: values are degrees and turn the short way. A time before the
// first key takes the first key's values.
void SampleTimeline(const SkeletonData::Timeline& timeline, float t, bool angle, float out[4]);

}  // namespace engine::skeletal
