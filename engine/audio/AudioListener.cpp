/*
 * Forwards pause and volume to AudioSystem, and counts the listener in the mixer while enabled.
 * Each OnEnable needs one OnDisable to keep that count right.
 */
#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioSystem.h"

namespace engine {

bool AudioListener::pause() { return AudioSystem::pause(); }
void AudioListener::SetPause(bool paused) { AudioSystem::SetPause(paused); }
float AudioListener::volume() { return AudioSystem::volume(); }
void AudioListener::SetVolume(float volume) { AudioSystem::SetVolume(volume); }

void AudioListener::OnEnable() {
    AudioSystem::EnsureTick();
    AudioSystem::mixer().AddListener();
}

void AudioListener::OnDisable() { AudioSystem::mixer().RemoveListener(); }

}  // namespace engine
