/*
 * Samples an animation's timelines into a pose and turns a pose into bone matrices. Sample starts
 * from the setup pose that Reset writes, then puts the values SampleTimeline reads at one moment
 * on top: translation and rotation are added, scale and colour multiplied, and the display index
 * replaced. Blend mixes two finished poses, and WorldMatrices chains the bone transforms from
 * parent to child through MatrixOf. Nothing is remembered between calls, so a pose depends on its
 * inputs alone.
 */
#include "engine/skeletal/ArmaturePose.h"

#include <algorithm>
#include <cmath>

namespace engine::skeletal {

namespace {

constexpr float kPi = 3.14159265358979f;

// d in (-180, 180]
float ShortTurn(float d) {
    d = std::fmod(d, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    // The lower end is left out, so a half turn comes out as +180 from either side: 340 becomes
    // -20, -190 becomes 170 and -180 becomes 180.
    if (d <= -180.0f) d += 360.0f;
    return d;
}

// Bends progress p towards a cosine ease-in-out by the easing factor. Since the curve meets the
// line at 0 and 1, the ends stay fixed. For p = 0.25 the curve gives about 0.146, so easing 1
// yields 0.146, while easing -1 bends the other way to 0.354.
float Ease(float p, float easing) {
    if (easing == 0.0f) return p;
    const float curve = 0.5f * (1.0f - std::cos(p * kPi));
    return p + (curve - p) * easing;
}

}  // namespace

void SampleTimeline(const SkeletonData::Timeline& timeline, float t, bool angle, float out[4]) {
    const auto& frames = timeline.frames;
    // out stays unwritten here, which is why Sample tests each timeline for empty before it reads
    // v.
    if (frames.empty()) return;
    // The last key at or before t.
    auto it = std::upper_bound(frames.begin(), frames.end(), t,
                               [](float time, const SkeletonData::Frame& f) { return time < f.time; });
    // upper_bound needs the keys sorted by time. Of several keys at the same time it settles on
    // the last one.
    const std::size_t i = it == frames.begin() ? 0 : static_cast<std::size_t>(it - frames.begin()) - 1;
    const SkeletonData::Frame& f = frames[i];
    for (int k = 0; k < 4; ++k) out[k] = f.v[k];
    if (!f.tween || f.duration <= 0.0f || t <= f.time) return;
    // The last key tweens towards the first, so a looping animation closes without a jump. A lone
    // key has itself as next and holds its values.
    const SkeletonData::Frame& next = i + 1 < frames.size() ? frames[i + 1] : frames.front();
    const float p = Ease(std::min(1.0f, (t - f.time) / f.duration), f.easing);
    for (int k = 0; k < 4; ++k) {
        const float d = angle ? ShortTurn(next.v[k] - f.v[k]) : next.v[k] - f.v[k];
        out[k] = f.v[k] + d * p;
    }
}

void ArmaturePose::Reset(const SkeletonData::ArmatureData& arm) {
    bones.resize(arm.bones.size());
    for (std::size_t i = 0; i < arm.bones.size(); ++i) bones[i] = arm.bones[i].transform;
    displayIndex.resize(arm.slots.size());
    color.resize(arm.slots.size());
    for (std::size_t i = 0; i < arm.slots.size(); ++i) {
        displayIndex[i] = arm.slots[i].displayIndex;
        for (int k = 0; k < 4; ++k) color[i][static_cast<std::size_t>(k)] = arm.slots[i].color[k];
    }
}

void ArmaturePose::Sample(const SkeletonData::ArmatureData& arm, const SkeletonData::AnimationData& anim, float time) {
    // The timelines hold offsets and factors on the setup pose. Without this reset they would pile
    // up on the previous sample at every advance.
    Reset(arm);
    time = std::clamp(time, 0.0f, anim.duration);
    float v[4];
    for (const auto& tl : anim.boneTimelines) {
        if (tl.bone < 0 || static_cast<std::size_t>(tl.bone) >= bones.size()) continue;
        SkeletonData::Transform2D& b = bones[static_cast<std::size_t>(tl.bone)];
        if (!tl.translate.empty()) {
            SampleTimeline(tl.translate, time, false, v);
            b.x += v[0];
            b.y += v[1];
        }
        if (!tl.rotate.empty()) {
            SampleTimeline(tl.rotate, time, true, v);
            // The second value is skew: it turns the y axis alone, while the rotation turns both
            // axes. Rotation 30 with skew 10 adds 40 to skX and 30 to skY.
            b.skX += v[0] + v[1];
            b.skY += v[0];
        }
        if (!tl.scale.empty()) {
            SampleTimeline(tl.scale, time, false, v);
            b.scX *= v[0];
            b.scY *= v[1];
        }
    }
    for (const auto& tl : anim.slotTimelines) {
        if (tl.slot < 0 || static_cast<std::size_t>(tl.slot) >= displayIndex.size()) continue;
        const auto s = static_cast<std::size_t>(tl.slot);
        if (!tl.display.empty()) {
            SampleTimeline(tl.display, time, false, v);
            displayIndex[s] = static_cast<std::int32_t>(std::lround(v[0]));
        }
        if (!tl.color.empty()) {
            SampleTimeline(tl.color, time, false, v);
            for (int k = 0; k < 4; ++k) color[s][static_cast<std::size_t>(k)] *= v[k];
        }
    }
}

void ArmaturePose::Blend(const ArmaturePose& from, const ArmaturePose& to, float weight) {
    const float w = std::clamp(weight, 0.0f, 1.0f);
    const std::size_t nb = std::min(from.bones.size(), to.bones.size());
    bones.resize(nb);
    for (std::size_t i = 0; i < nb; ++i) {
        const auto &a = from.bones[i], &b = to.bones[i];
        auto& o = bones[i];
        o.x = a.x + (b.x - a.x) * w;
        o.y = a.y + (b.y - a.y) * w;
        // From 170 to -170 the difference of -340 becomes 20, so half way gives 180 and not 0. The
        // result may leave the ±180 range, which the sine and cosine in MatrixOf don't mind.
        o.skX = a.skX + ShortTurn(b.skX - a.skX) * w;
        o.skY = a.skY + ShortTurn(b.skY - a.skY) * w;
        o.scX = a.scX + (b.scX - a.scX) * w;
        o.scY = a.scY + (b.scY - a.scY) * w;
    }
    const std::size_t ns = std::min(from.displayIndex.size(), to.displayIndex.size());
    displayIndex.resize(ns);
    color.resize(ns);
    for (std::size_t i = 0; i < ns; ++i) {
        displayIndex[i] = w < 0.5f ? from.displayIndex[i] : to.displayIndex[i];
        for (std::size_t k = 0; k < 4; ++k) color[i][k] = from.color[i][k] + (to.color[i][k] - from.color[i][k]) * w;
    }
}

Transform::Matrix ArmaturePose::MatrixOf(const SkeletonData::Transform2D& t) {
    constexpr float kRad = kPi / 180.0f;
    Transform::Matrix m;
    m.a = std::cos(t.skY * kRad) * t.scX;
    m.b = std::sin(t.skY * kRad) * t.scX;
    m.c = -std::sin(t.skX * kRad) * t.scY;
    m.d = std::cos(t.skX * kRad) * t.scY;
    m.tx = t.x;
    m.ty = t.y;
    return m;
}

void ArmaturePose::WorldMatrices(const SkeletonData::ArmatureData& arm, std::vector<Transform::Matrix>& out) const {
    out.resize(bones.size());
    for (std::size_t i = 0; i < bones.size() && i < arm.bones.size(); ++i) {
        const Transform::Matrix local = MatrixOf(bones[i]);
        const std::int32_t parent = arm.bones[i].parent;
        // The parent's matrix is already complete because its index is lower. A parent index that
        // is not below i is treated as none, and the bone is placed directly in the armature's
        // space.
        out[i] = parent >= 0 && static_cast<std::size_t>(parent) < i ? out[static_cast<std::size_t>(parent)] * local : local;
    }
}

}  // namespace engine::skeletal
