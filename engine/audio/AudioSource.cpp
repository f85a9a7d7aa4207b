/*
 * Holds the playback state of one clip and its exact position, kept in integers as whole clip
 * frames plus 48000ths of a frame. Enabling registers the source with the shared mixer, and
 * disabling, destroying or destructing it takes it out again, with registered_ guarding against
 * doing either twice. Play turns the clip's rate and the pitch into the step per output frame,
 * while Stop rewinds, so every start and every change of clip begins at frame 0.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/log/Log.h"
#include "engine/scene/SceneObject.h"

namespace engine {

AudioSource::~AudioSource() {
    if (registered_) AudioSystem::mixer().Remove(this);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    Stop();
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    // NaN fails both comparisons in clamp and comes out unchanged, so it is caught afterwards and
    // becomes silence.
    if (!(volume_ == volume_)) volume_ = 0.0f;  // NaN
}

namespace {
std::int64_t StepOf(int frequency, float pitch) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(frequency) * static_cast<double>(pitch)));
}
}  // namespace

void AudioSource::SetPitch(float pitch) {
    if (!(pitch == pitch)) pitch = 1.0f;  // NaN
    pitch_ = std::clamp(pitch, 0.0f, 3.0f);
    // A 44100 Hz clip at pitch 1.5 gives a step of 66150, or 1.378125 clip frames per output
    // frame.
    if (clip_ && clip_->frequency() > 0) step_ = StepOf(clip_->frequency(), pitch_);
}

void AudioSource::SetTime(float seconds) {
    if (state_ == State::Stopped || !Asset::IsLive(clip_) || clip_->frequency() <= 0 || clip_->samples() <= 0) return;
    if (!(seconds == seconds) || seconds < 0.0f) seconds = 0.0f;
    double frames = static_cast<double>(seconds) * clip_->frequency();
    const std::int64_t end = clip_->samples();
    // Past the end (any number a script gives, infinity included): the last frame of a clip
    // that does not loop, wrapped into a looping one. Only frames within the clip are cast.
    if (frames >= static_cast<double>(end)) {
        if (!loop_) {
            index_ = end - 1;
            phase_ = 0;
            return;
        }
        // In a looping 48000-frame clip at 24000 Hz, 3.5 seconds is frame 84000, which wraps to
        // 36000. Infinity has no remainder and goes to the start.
        frames = std::isfinite(frames) ? std::fmod(frames, static_cast<double>(end)) : 0.0;
    }
    const auto index = std::min<std::int64_t>(static_cast<std::int64_t>(frames), end - 1);
    // The fraction becomes 48000ths: frame 100.25 is stored as index 100 and phase 12000.
    const auto phase = static_cast<std::int64_t>((frames - static_cast<double>(index)) * AudioMixer::SampleRate);
    index_ = index;
    phase_ = std::clamp<std::int64_t>(phase, 0, AudioMixer::SampleRate - 1);
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource on '" + name() + "': cannot play, the source is disabled or its object inactive");
        return;
    }
    Stop();
    if (!Asset::IsLive(clip_) || clip_->samples() <= 0 || clip_->frequency() <= 0) return;
    step_ = StepOf(clip_->frequency(), pitch_);
    state_ = State::Playing;
}

void AudioSource::Stop() {
    state_ = State::Stopped;
    index_ = 0;
    phase_ = 0;
}

void AudioSource::Pause() {
    if (state_ == State::Playing) state_ = State::Paused;
}

void AudioSource::UnPause() {
    if (state_ == State::Paused) state_ = State::Playing;
}

float AudioSource::time() const {
    if (state_ == State::Stopped || !clip_ || clip_->frequency() <= 0) return 0.0f;
    const double frames = static_cast<double>(index_) + static_cast<double>(phase_) / AudioMixer::SampleRate;
    return static_cast<float>(frames / clip_->frequency());
}

void AudioSource::OnEnable() {
    if (!registered_) {
        AudioSystem::EnsureTick();
        AudioSystem::mixer().Add(this);
        registered_ = true;
    }
    // Play refuses a source that is not active and enabled.
    if (playOnAwake_) Play();
}

void AudioSource::OnDisable() {
    Stop();
    if (!registered_) return;
    AudioSystem::mixer().Remove(this);
    registered_ = false;
}

void AudioSource::OnDestroy() { OnDisable(); }

}  // namespace engine
