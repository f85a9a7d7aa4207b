#pragma once
// The armature component: one armature of a skeleton data, playing one animation at a time
// as the world clock advances. Events (its own dispatcher): "start" when a play begins,
// "loopComplete" in each advance in which a play-through ended (several ending in one
// advance make one event), and "complete" after the last play-through, following that
// advance's "loopComplete". The armature joins the current world's clock when it awakes and
// leaves it when destroyed; it advances only while active and enabled.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Ref.h"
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
    // 0: as many times as the animation says), from its start. Returns false, logging a
    // warning, when the armature has no such animation.
    bool Play(const std::string& animationName = {}, std::int32_t playTimes = -1);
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

    // Moves the animation on by passedTime seconds (times the armature's time scale). Called
    // by the world clock.
    void AdvanceTime(float passedTime);

    void Awake() override;
    void OnDestroy() override;

    // Registers the "Armature" component kind of object templates: settings "data"
    // ({"asset": skeletal data path}), optionally "armature" (name), "animation" (played at
    // once) and "playTimes". The skeleton is taken from factory's registry under the data
    // asset's data name, and parsed from the asset's skeleton file and registered there when
    // it is not yet; so are its texture atlases (from the asset's atlas files and textures).
    static void RegisterTemplateFactory(BaseFactory& factory);

private:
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
};

}  // namespace engine::skeletal
