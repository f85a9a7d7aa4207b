#pragma once
// The armature component: one armature of a skeleton data, playing one animation at a time
// as the world clock advances, its pose (bones, what slots show) sampled from the animation's
// timelines at every advance; a cross-fade (FadeIn) blends from the pose of the animation
// playing before (which goes on moving meanwhile) into the new one. Events (its own dispatcher): "start" when a play begins,
// "loopComplete" in each advance in which a play-through ended (several ending in one
// advance make one event), and "complete" after the last play-through, following that
// advance's "loopComplete". The armature joins the current world's clock when it awakes and
// leaves it when destroyed; it advances only while active and enabled.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"
#include "engine/skeletal/ArmaturePose.h"
#include "engine/skeletal/EventDispatcher.h"
#include "engine/skeletal/SkeletonData.h"
#include "engine/skeletal/TextureAtlasData.h"

namespace engine::skeletal {

class BaseFactory;

class Armature : public EventDispatcher {
public:
    // Chooses the armature of data. Raises engine::KeyNotFoundError when data has no armature
    // of that name (an empty name takes the first armature) and engine::ArgumentError for
    // absent data.
    void Setup(std::shared_ptr<SkeletonData> data, const std::string& armatureName = {});

    const std::shared_ptr<SkeletonData>& skeletonData() const { return data_; }
    const std::string& armatureName() const { return armatureName_; }
    const SkeletonData::ArmatureData* armatureData() const;

    // The texture atlases its slots take their images from (those registered under the skeletal
    // data's name); the renderer draws the setup pose with them.
    const std::vector<std::shared_ptr<TextureAtlasData>>& textureAtlases() const { return atlases_; }
    void SetTextureAtlases(std::vector<std::shared_ptr<TextureAtlasData>> atlases) { atlases_ = std::move(atlases); }

    // Plays an animation (empty: the armature's default) playTimes times (0: for ever; below
    // 0: as many times as the animation says), from its start, at once. Returns false, logging
    // a warning that names the armature and the animation, when the armature has no such
    // animation (what played before goes on).
    bool Play(const std::string& animationName = {}, std::int32_t playTimes = -1);
    // The same, cross-fading over fadeInTime seconds (below 0: the animation's own
    // "fadeInTime") from the pose of the moment, whose animation goes on moving while it fades.
    bool FadeIn(const std::string& animationName, float fadeInTime = -1.0f, std::int32_t playTimes = -1);
    // Shows the animation at time seconds into it, stopped.
    bool GotoAndStopByTime(const std::string& animationName, float time);
    // Stops where it is: the pose stays.
    void Stop();

    bool isPlaying() const { return playing_; }
    // True once the last play-through of the current animation has ended.
    bool isCompleted() const { return completed_; }
    const std::string& lastAnimationName() const { return animation_; }
    // Seconds into the current play-through, and play-throughs ended so far.
    float currentTime() const { return time_; }
    std::int32_t currentPlayTimes() const { return loops_; }
    std::int32_t playTimes() const { return playTimes_; }

    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }

    // Mirror the drawn armature horizontally and vertically; the transform's scale is untouched.
    bool flipX() const { return flipX_; }
    void SetFlipX(bool flip) { flipX_ = flip; }
    bool flipY() const { return flipY_; }
    void SetFlipY(bool flip) { flipY_ = flip; }

    // Moves the animation on by passedTime seconds (times the armature's time scale) and
    // samples the pose. Called by the world clock.
    void AdvanceTime(float passedTime);

    // The pose of the moment: bones relative to their parents, what the slots show.
    const ArmaturePose& pose() const { return pose_; }
    // Each bone's matrix in the armature's space (skeleton units, y down), of the pose.
    const std::vector<Transform::Matrix>& boneMatrices() const { return boneMatrices_; }
    // The index of the bone of that name, or -1.
    std::int32_t BoneIndex(const std::string& boneName) const;
    // True while a cross-fade runs.
    bool isFading() const { return fadeDuration_ > 0.0f; }

    void Awake() override;
    void OnDestroy() override;

    // Registers the "Armature" component kind of object templates: settings "data"
    // ({"asset": skeletal data path}), optionally "armature" (name), "animation" (played at
    // once) and "playTimes". The skeleton is taken from factory's registry under the data
    // asset's data name, and parsed from the asset's skeleton file and registered there when
    // it is not yet; so are its texture atlases (from the asset's atlas files and textures).
    static void RegisterTemplateFactory(BaseFactory& factory);

private:
    const SkeletonData::AnimationData* Animation(std::int32_t index) const;
    bool Begin(const std::string& animationName, std::int32_t playTimes, float fadeInTime);
    void UpdatePose();

    std::shared_ptr<SkeletonData> data_;
    std::vector<std::shared_ptr<TextureAtlasData>> atlases_;
    std::string armatureName_;
    std::string animation_;
    float duration_ = 0.0f;
    std::int32_t playTimes_ = 0;
    std::int32_t loops_ = 0;
    float time_ = 0.0f;
    float timeScale_ = 1.0f;
    bool playing_ = false;
    bool completed_ = false;
    bool startPending_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
    std::int32_t animIndex_ = -1;  // in the armature's animations; -1: none
    // The cross-fade: the animation fading out (-1: a pose held still) and where it is.
    std::int32_t fadeFromIndex_ = -1;
    float fadeFromTime_ = 0.0f;
    float fadeElapsed_ = 0.0f;
    float fadeDuration_ = 0.0f;  // 0: no fade runs
    ArmaturePose pose_;
    ArmaturePose fadeFromPose_;
    ArmaturePose targetPose_;
    std::vector<Transform::Matrix> boneMatrices_;
};

}  // namespace engine::skeletal
