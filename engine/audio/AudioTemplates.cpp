/*
 * Builds audio components from the settings of an object template. Two factories are registered
 * under the names a template uses; the source factory reads its settings with defaults, then adds
 * the component and applies them through the ordinary setters, so their limits hold here too.
 */
#include "engine/audio/AudioTemplates.h"

#include <memory>

#include "engine/assets/AudioClip.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/assets/TemplateSettings.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {

// Every setting is read before the component is made: a wrong one leaves no half-made source.
Ref<Component> MakeSource(SceneObject& object, const ObjectTemplate::Component& c, const ObjectTemplate& tpl) {
    const TemplateSettings s(c, tpl);
    // The clip may be left out: the source is still made, but Play does nothing until a clip is
    // set.
    const std::shared_ptr<AudioClip> clip = s.Has("clip") ? s.AssetRef<AudioClip>("clip") : nullptr;
    const float volume = s.Float("volume", 1.0f);
    const float pitch = s.Float("pitch", 1.0f);
    const bool loop = s.Bool("loop", false);
    const bool mute = s.Bool("mute", false);
    const bool playOnAwake = s.Bool("playOnAwake", false);
    auto source = object.AddComponent<AudioSource>();
    source->SetClip(clip);
    // Out-of-range settings are clamped, not rejected: volume 1.5 becomes 1 and pitch 4 becomes 3.
    source->SetVolume(volume);
    source->SetPitch(pitch);
    source->SetLoop(loop);
    source->SetMute(mute);
    source->SetPlayOnAwake(playOnAwake);
    return source;
}

Ref<Component> MakeListener(SceneObject& object, const ObjectTemplate::Component&, const ObjectTemplate&) {
    return object.AddComponent<AudioListener>();
}

}  // namespace

void RegisterAudioTemplateComponents() {
    TemplateComponents::Register("AudioSource", &MakeSource);
    TemplateComponents::Register("AudioListener", &MakeListener);
}

}  // namespace engine
