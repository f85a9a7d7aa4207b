#pragma once
// Registers the audio components of object templates (engine::TemplateComponents):
//   AudioSource    clip {"asset": path} (an audio clip of the bundle), volume, pitch, loop,
//                  mute, playOnAwake (every one optional)
//   AudioListener  no settings
// A setting of the wrong kind is an error naming it (the instantiation logs it and goes on).
namespace engine {

void RegisterAudioTemplateComponents();

}  // namespace engine
