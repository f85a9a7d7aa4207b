/*
 * Plays keyframed animations on a skeleton and turns them into bone matrices. Setup picks an
 * armature out of the shared skeleton data and must succeed before anything can play. Play, FadeIn
 * and GotoAndStopByTime all start through Begin, which resets the playback state; AdvanceTime then
 * moves the clocks, and UpdatePose samples the result into pose_ and boneMatrices_. Events are
 * sent only from AdvanceTime, after the state is settled. The template factory at the end builds
 * armatures from asset settings, parsing skeletons and atlases once per data name and keeping them
 * in the BaseFactory.
 */
#include "engine/skeletal/Armature.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/log/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/skeletal/BaseFactory.h"
#include "engine/skeletal/ObjectDataParser.h"
#include "engine/skeletal/SkeletonFile.h"
#include "engine/skeletal/World.h"

namespace engine::skeletal {

// Both checks throw before any member is written, so a failed Setup leaves the current armature
// playing as it was. An empty name takes the first armature in the data.
void Armature::Setup(std::shared_ptr<SkeletonData> data, const std::string& armatureName) {
    if (!data) throw ArgumentError("an armature needs skeleton data");
    const SkeletonData::ArmatureData* arm = nullptr;
    if (armatureName.empty()) arm = data->armatures.empty() ? nullptr : &data->armatures.front();
    else arm = data->GetArmature(armatureName);
    if (!arm)
        throw KeyNotFoundError("skeleton data \"" + data->name + "\" has no armature" +
                               (armatureName.empty() ? std::string() : " \"" + armatureName + "\""));
    armatureName_ = arm->name;
    data_ = std::move(data);
    // Playback state refers to the old data by index, so it is dropped before the pose is rebuilt.
    // With animIndex_ at -1, UpdatePose finds no animation and resets the pose instead of
    // sampling.
    Stop();
    animation_.clear();
    animIndex_ = -1;
    fadeDuration_ = 0.0f;
    fadeFromIndex_ = -1;
    UpdatePose();
}

const SkeletonData::ArmatureData* Armature::armatureData() const { return data_ ? data_->GetArmature(armatureName_) : nullptr; }

// Index -1 stands for "none" in animIndex_ and fadeFromIndex_; it gives nullptr here, so callers
// need no check of their own.
const SkeletonData::AnimationData* Armature::Animation(std::int32_t index) const {
    const SkeletonData::ArmatureData* arm = armatureData();
    if (!arm || index < 0 || static_cast<std::size_t>(index) >= arm->animations.size()) return nullptr;
    return &arm->animations[static_cast<std::size_t>(index)];
}

std::int32_t Armature::BoneIndex(const std::string& boneName) const {
    const SkeletonData::ArmatureData* arm = armatureData();
    if (!arm) return -1;
    for (std::size_t i = 0; i < arm->bones.size(); ++i)
        if (arm->bones[i].name == boneName) return static_cast<std::int32_t>(i);
    return -1;
}

// A negative playTimes or fadeInTime takes the animation's own value, while playTimes 0 loops for
// ever. An empty name means the armature's default animation. When nothing matches, it logs a
// warning and returns false with the running animation untouched.
bool Armature::Begin(const std::string& animationName, std::int32_t playTimes, float fadeInTime) {
    const SkeletonData::ArmatureData* arm = armatureData();
    const std::string& wanted = animationName.empty() && arm ? arm->defaultAnimation : animationName;
    std::int32_t index = -1;
    // The search doesn't stop at a match, so the last of several animations with the same name
    // wins.
    if (arm)
        for (std::size_t i = 0; i < arm->animations.size(); ++i)
            if (arm->animations[i].name == wanted) index = static_cast<std::int32_t>(i);
    if (index < 0) {
        Log::Warning("armature \"" + armatureName_ + "\" on \"" + name() + "\": no animation \"" + wanted + "\"" +
                     (arm && !arm->animations.empty() ? std::string() : " (it has no animations)"));
        return false;
    }
    const SkeletonData::AnimationData& anim = arm->animations[static_cast<std::size_t>(index)];
    if (fadeInTime < 0.0f) fadeInTime = anim.fadeInTime;
    if (fadeInTime > 0.0f) {
        // Fade out of what plays (it goes on moving), or of the pose as it stands.
        fadeFromPose_ = pose_;
        // Must run before animIndex_ and time_ are overwritten below. If nothing is playing, -1
        // leaves the copied pose as a still source for the fade.
        fadeFromIndex_ = playing_ && !completed_ ? animIndex_ : -1;
        fadeFromTime_ = time_;
        fadeElapsed_ = 0.0f;
        fadeDuration_ = fadeInTime;
    } else {
        fadeDuration_ = 0.0f;
        fadeFromIndex_ = -1;
    }
    animIndex_ = index;
    animation_ = anim.name;
    duration_ = anim.duration;
    playTimes_ = playTimes < 0 ? anim.playTimes : playTimes;
    loops_ = 0;
    time_ = 0.0f;
    playing_ = true;
    completed_ = false;
    // The start event waits for the next AdvanceTime; Stop cancels it.
    startPending_ = true;
    UpdatePose();
    return true;
}

bool Armature::Play(const std::string& animationName, std::int32_t playTimes) { return Begin(animationName, playTimes, 0.0f); }

bool Armature::FadeIn(const std::string& animationName, float fadeInTime, std::int32_t playTimes) {
    return Begin(animationName, playTimes, fadeInTime);
}

bool Armature::GotoAndStopByTime(const std::string& animationName, float time) {
    if (!Begin(animationName, -1, 0.0f)) return false;
    // Begin has set time_ to 0 and posed that frame, so the time is set afterwards and the pose
    // taken again. With a duration of 2, a time of 3.5 becomes 2.
    time_ = duration_ > 0.0f ? std::clamp(time, 0.0f, duration_) : 0.0f;
    Stop();
    UpdatePose();
    return true;
}

void Armature::Stop() {
    playing_ = false;
    startPending_ = false;
}

void Armature::UpdatePose() {
    const SkeletonData::ArmatureData* arm = armatureData();
    if (!arm) {
        pose_ = {};
        boneMatrices_.clear();
        return;
    }
    const SkeletonData::AnimationData* anim = Animation(animIndex_);
    // During a fade the new animation is sampled aside, as pose_ has to receive the blend of both
    // sides.
    ArmaturePose& target = fadeDuration_ > 0.0f ? targetPose_ : pose_;
    if (anim) target.Sample(*arm, *anim, time_);
    else target.Reset(*arm);
    if (fadeDuration_ > 0.0f) {
        // Without a source animation, fadeFromPose_ keeps the copy made in Begin. At 0.1 s into a
        // 0.4 s fade the blend factor is 0.25.
        if (const SkeletonData::AnimationData* from = Animation(fadeFromIndex_)) fadeFromPose_.Sample(*arm, *from, fadeFromTime_);
        pose_.Blend(fadeFromPose_, targetPose_, fadeElapsed_ / fadeDuration_);
    }
    pose_.WorldMatrices(*arm, boneMatrices_);
}

void Armature::AdvanceTime(float passedTime) {
    if (!playing_ || completed_) return;
    std::vector<const char*> events;
    if (startPending_) {
        startPending_ = false;
        events.push_back(EventObject::kStart);
    }
    const float dt = passedTime * timeScale_;
    if (fadeDuration_ > 0.0f) {
        fadeElapsed_ += dt;
        if (fadeElapsed_ >= fadeDuration_) {
            // A zero duration ends the fade: UpdatePose then samples straight into pose_, and the
            // division by fadeDuration_ is skipped.
            fadeDuration_ = 0.0f;
            fadeFromIndex_ = -1;
        } else if (const SkeletonData::AnimationData* from = Animation(fadeFromIndex_)) {
            fadeFromTime_ += dt;
            if (from->duration > 0.0f && fadeFromTime_ > from->duration) fadeFromTime_ = std::fmod(fadeFromTime_, from->duration);
        }
    }
    if (duration_ <= 0.0f) {
        // A frameless animation ends as soon as it plays; one that loops for ever stays put.
        if (playTimes_ > 0) {
            loops_ = playTimes_;
            completed_ = true;
            playing_ = false;
            events.push_back(EventObject::kLoopComplete);
            events.push_back(EventObject::kComplete);
        }
    } else {
        time_ += dt;
        if (time_ >= duration_) {
            // One long step may pass several loop ends. With duration 1, time_ 2.5 and one loop
            // done, ended is 2: for playTimes_ 3 the animation completes and holds at time 1; for
            // 5 it goes on with loops_ 3 and time_ 0.5. Either way a single loop-complete event is
            // queued.
            double ended = std::floor(static_cast<double>(time_) / duration_);
            if (playTimes_ > 0 && static_cast<double>(loops_) + ended >= playTimes_) {
                loops_ = playTimes_;
                time_ = duration_;
                completed_ = true;
                playing_ = false;
                events.push_back(EventObject::kLoopComplete);
                events.push_back(EventObject::kComplete);
            } else {
                double total = static_cast<double>(loops_) + ended;
                // Capped because converting a double beyond the int32 range is undefined.
                loops_ = total > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                           : static_cast<std::int32_t>(total);
                time_ = std::fmod(time_, duration_);
                events.push_back(EventObject::kLoopComplete);
            }
        }
    }
    UpdatePose();
    // State first, then the listeners: a listener may play another animation.
    const std::string animation = animation_;
    // Events go out in the order queued, all with the name copied above, even if a listener
    // changes animation_ midway.
    for (const char* type : events) {
        EventObject e{type, animation, this};
        DispatchEvent(type, e);
    }
}

void Armature::Awake() {
    if (World* world = World::Current()) world->clock().Add(Ref<Armature>(this));
}

// The world may already be gone at this point, in which case there is no clock to leave.
void Armature::OnDestroy() {
    if (World* world = World::Current()) world->clock().Remove(this);
}

void Armature::RegisterTemplateFactory(BaseFactory& factory) {
    // The registered function keeps this bare pointer, so the factory must outlive it.
    BaseFactory* f = &factory;
    TemplateComponents::Register(
        ObjectTemplate::kArmatureType,
        [f](SceneObject& object, const ObjectTemplate::Component& c, const ObjectTemplate& tpl) -> Ref<Component> {
            auto arm = object.AddComponent<Armature>();
            // Without a "data" setting the component is returned bare, with no Setup.
            if (!c.settings.contains("data")) return arm;
            std::string path = ObjectTemplate::ReferencePath(c.settings["data"]);
            // The cast gives null both for a missing reference and for an asset of another type,
            // so the error below covers the two.
            auto data = std::dynamic_pointer_cast<SkeletalDataAsset>(tpl.GetReference(path));
            if (!data) throw KeyNotFoundError("the skeletal data \"" + path + "\" is not loaded");
            // Components with the same dataName share one parsed skeleton; the file is read only
            // when the factory has none yet.
            auto skeleton = f->GetSkeletonData(data->dataName);
            if (!skeleton) {
                if (!data->skeletonFile) throw KeyNotFoundError("the skeletal data \"" + path + "\" has no skeleton file");
                skeleton = SkeletonFile::Parse(data->skeletonFile->bytes());
                f->AddSkeletonData(skeleton, data->dataName);
            }
            // An absent setting reads as empty text, which Setup takes as the first armature and
            // Play as the default animation.
            auto text = [&](const char* key) -> std::string {
                if (!c.settings.contains(key)) return {};
                if (!c.settings[key].is_string()) throw ArgumentError(std::string("\"") + key + "\" must be a text");
                return c.settings[key].get<std::string>();
            };
            const auto* atlases = f->GetTextureAtlasData(data->dataName);
            if (!atlases) {
                for (const auto& entry : data->textureAtlases) {
                    if (!entry.atlasFile) continue;
                    Json raw = ParseJson(entry.atlasFile->text());
                    if (raw.is_discarded()) throw DecodeError("the texture atlas \"" + entry.atlasPath + "\" is not JSON");
                    auto atlas = ObjectDataParser::ParseTextureAtlasData(raw);
                    atlas->texture = entry.texture;
                    atlas->material = entry.material;
                    atlas->uiMaterial = entry.uiMaterial;
                    f->AddTextureAtlasData(atlas, data->dataName);
                }
                // Asked again after the loop, since entries without an atlas file are skipped and
                // there may still be nothing to set.
                atlases = f->GetTextureAtlasData(data->dataName);
            }
            if (atlases) arm->SetTextureAtlases(*atlases);
            arm->Setup(skeleton, text("armature"));
            if (c.settings.contains("animation")) {
                std::int32_t times = -1;
                if (c.settings.contains("playTimes")) {
                    if (!c.settings["playTimes"].is_number_integer()) throw ArgumentError("\"playTimes\" must be a whole number");
                    times = c.settings["playTimes"].get<std::int32_t>();
                }
                // The result is ignored: an unknown animation logs a warning, and the armature is
                // still returned in the pose Setup gave it.
                arm->Play(text("animation"), times);
            }
            return arm;
        });
}

}  // namespace engine::skeletal
