#pragma once
// Script-facing registration of the engine's audio components, under "Engine.":
//   Engine.AudioSource    clip, volume, pitch, loop, mute, playOnAwake (read/write), time (read/write:
//                         seconds into the clip), isPlaying, isPaused; Play(), Stop(),
//                         Pause(), UnPause()
//   Engine.AudioListener  the component that hears the mix; AudioListener.pause and
//                         AudioListener.volume (class-wide, read/write)
// and their component kinds (engine/scene/ComponentKinds.h) with their template factories
// (engine/audio/AudioTemplates.h). Engine.Component must be bound
// first (engine::BindScene); Engine.AudioClip is bound with the assets that carry it.
namespace engine::script {
class LuaState;
}

namespace engine {
void BindAudioSources(engine::script::LuaState& lua);
// The audio components' kinds and template factories; BindAudioSources registers them as well.
void RegisterAudioComponentKinds();
}  // namespace engine
