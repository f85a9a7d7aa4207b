/*
 * Exposes audio sources and the listener to Lua and registers their component kinds and template
 * factories. Binding runs that registration first, so a host that binds scripts needs no separate
 * call, while one without scripts can call the registration alone.
 */
#include "engine/audio/BindingsAudioSource.h"

#include <memory>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTemplates.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/script/Class.h"

namespace engine {

namespace {
// Returns a shared_ptr by value, so the caller holds its own share of the clip even if the source
// changes clips later.
std::shared_ptr<AudioClip> ClipOf(const AudioSource& s) { return s.clip(); }
void SetClipOf(AudioSource& s, const std::shared_ptr<AudioClip>& clip) { s.SetClip(clip); }
}  // namespace

void RegisterAudioComponentKinds() {
    ComponentKinds::Register<AudioSource>("Engine.AudioSource");
    ComponentKinds::Register<AudioListener>("Engine.AudioListener");
    RegisterAudioTemplateComponents();
}

void BindAudioSources(script::LuaState& lua) {
    RegisterAudioComponentKinds();
    // Script writes pass through the C++ setters and keep their rules: pitch 5 reads back as 3,
    // and time set on a stopped source stays 0.
    script::Class<AudioSource>(lua, "Engine.AudioSource")
        .Base<Component>()
        .Property<&ClipOf, &SetClipOf>("clip")
        .Property<&AudioSource::volume, &AudioSource::SetVolume>("volume")
        .Property<&AudioSource::pitch, &AudioSource::SetPitch>("pitch")
        .Property<&AudioSource::loop, &AudioSource::SetLoop>("loop")
        .Property<&AudioSource::mute, &AudioSource::SetMute>("mute")
        .Property<&AudioSource::playOnAwake, &AudioSource::SetPlayOnAwake>("playOnAwake")
        .Property<&AudioSource::time, &AudioSource::SetTime>("time")
        .ReadOnly<&AudioSource::isPlaying>("isPlaying")
        .ReadOnly<&AudioSource::isPaused>("isPaused")
        .Method<&AudioSource::Play>("Play")
        .Method<&AudioSource::Stop>("Stop")
        .Method<&AudioSource::Pause>("Pause")
        .Method<&AudioSource::UnPause>("UnPause");
    script::Class<AudioListener>(lua, "Engine.AudioListener")
        .Base<Component>()
        .StaticProperty<&AudioListener::pause, &AudioListener::SetPause>("pause")
        .StaticProperty<&AudioListener::volume, &AudioListener::SetVolume>("volume");
}

}  // namespace engine
