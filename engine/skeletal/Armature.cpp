/*
 * Keeps the playback state of one armature and turns elapsed time into events. Setup must come
 * first: it picks the armature, whose animations Play then searches by name. Play only resets the
 * counters; AdvanceTime does the moving, updating time and loop count before it hands the
 * collected events to the inherited dispatcher. The template builder at the end runs the same
 * chain from settings: find or parse the data, set the atlases, Setup, then Play.
 */
#include "engine/skeletal/Armature.h"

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

// Both checks come before the first member is written, so a call that throws leaves the previous
// armature and its playback as they were.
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
    // The old animation name belongs to the previous armature, so it is dropped and nothing plays
    // until the next Play.
    Stop();
    animation_.clear();
}

// Looks the armature up by name on each call instead of keeping a pointer into the data. Null
// before Setup, which callers must expect.
const SkeletonData::ArmatureData* Armature::armatureData() const { return data_ ? data_->GetArmature(armatureName_) : nullptr; }

bool Armature::Play(const std::string& animationName, std::int32_t playTimes) {
    const SkeletonData::ArmatureData* arm = armatureData();
    const std::string& wanted = animationName.empty() && arm ? arm->defaultAnimation : animationName;
    const SkeletonData::AnimationData* anim = arm ? arm->GetAnimation(wanted) : nullptr;
    // Returning before any member changes means a failed call does not interrupt an animation
    // already playing.
    if (!anim) {
        Log::Warning("armature \"" + armatureName_ + "\": no animation \"" + wanted + "\"");
        return false;
    }
    animation_ = anim->name;
    duration_ = anim->duration;
    // With an animation that says 2, passing -1 gives 2, passing 0 loops for ever and passing 5
    // gives 5.
    playTimes_ = playTimes < 0 ? anim->playTimes : playTimes;
    loops_ = 0;
    time_ = 0.0f;
    playing_ = true;
    completed_ = false;
    // No event is raised here. The start event goes out with the next AdvanceTime, so a listener
    // added just after Play still receives it.
    startPending_ = true;
    return true;
}

// Also cancels a start event that has not gone out yet. Time and loop count keep their values, but
// Play, the only way to go on, resets them.
void Armature::Stop() {
    playing_ = false;
    startPending_ = false;
}

void Armature::AdvanceTime(float passedTime) {
    if (!playing_ || completed_) return;
    std::vector<const char*> events;
    if (startPending_) {
        startPending_ = false;
        events.push_back(EventObject::kStart);
    }
    // With a time scale of 0 the time stands still, yet a pending start event is still sent.
    const float dt = passedTime * timeScale_;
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
            // With a duration of 2, a time of 1.5 and a step of 5, the time becomes 6.5 and 3
            // play-throughs have ended. If one had ended before, the count is now 4 and the time
            // wraps to 0.5.
            double ended = std::floor(static_cast<double>(time_) / duration_);
            // In that example a limit of 3 is reached, so the count is held at 3 and the time at
            // the animation's end, not wrapped. Adding as doubles keeps the sum from overflowing.
            if (playTimes_ > 0 && static_cast<double>(loops_) + ended >= playTimes_) {
                loops_ = playTimes_;
                time_ = duration_;
                completed_ = true;
                playing_ = false;
                events.push_back(EventObject::kLoopComplete);
                events.push_back(EventObject::kComplete);
            } else {
                double total = static_cast<double>(loops_) + ended;
                // An endless animation can outgrow the counter, so it sticks at the largest value;
                // converting a larger double would be undefined.
                loops_ = total > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                           : static_cast<std::int32_t>(total);
                time_ = std::fmod(time_, duration_);
                events.push_back(EventObject::kLoopComplete);
            }
        }
    }
    // State first, then the listeners: a listener may play another animation.
    const std::string animation = animation_;
    // The name was copied because a listener that calls Play overwrites animation_. The events
    // left in this list still carry the animation they belong to.
    for (const char* type : events) {
        EventObject e{type, animation, this};
        DispatchEvent(type, e);
    }
}

void Armature::Awake() {
    if (World* world = World::Current()) world->clock().Add(Ref<Armature>(this));
}

// Without a current world there is no clock to leave, so nothing is done.
void Armature::OnDestroy() {
    if (World* world = World::Current()) world->clock().Remove(this);
}

void Armature::RegisterTemplateFactory(BaseFactory& factory) {
    // The registered builder keeps this plain pointer, so the factory must live as long as the
    // builder can be called.
    BaseFactory* f = &factory;
    TemplateComponents::Register(
        ObjectTemplate::kArmatureType,
        [f](SceneObject& object, const ObjectTemplate::Component& c, const ObjectTemplate& tpl) -> Ref<Component> {
            auto arm = object.AddComponent<Armature>();
            if (!c.settings.contains("data")) return arm;
            std::string path = ObjectTemplate::ReferencePath(c.settings["data"]);
            // The cast also gives null for an asset of another type, which ends in the same error.
            auto data = std::dynamic_pointer_cast<SkeletalDataAsset>(tpl.GetReference(path));
            if (!data) throw KeyNotFoundError("the skeletal data \"" + path + "\" is not loaded");
            // Asking the registry first lets armatures with the same data name share one parsed
            // skeleton.
            auto skeleton = f->GetSkeletonData(data->dataName);
            if (!skeleton) {
                if (!data->skeletonFile) throw KeyNotFoundError("the skeletal data \"" + path + "\" has no skeleton file");
                skeleton = SkeletonFile::Parse(data->skeletonFile->bytes());
                f->AddSkeletonData(skeleton, data->dataName);
            }
            // An absent key gives an empty text, which Setup reads as the first armature. A value
            // that is not a text raises an error.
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
                    // The atlas file gives only the layout; the texture and materials come from
                    // the asset's entry.
                    atlas->texture = entry.texture;
                    atlas->material = entry.material;
                    atlas->uiMaterial = entry.uiMaterial;
                    f->AddTextureAtlasData(atlas, data->dataName);
                }
                // Asked again because the loop may have filled the list; it stays null when no
                // entry had an atlas file.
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
                // Must follow Setup, which stops playback. An unknown animation only logs a
                // warning here, while an unknown armature has already thrown in Setup.
                arm->Play(text("animation"), times);
            }
            return arm;
        });
}

}  // namespace engine::skeletal
