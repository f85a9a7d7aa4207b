#pragma once
// A component that plays one clip: Play starts it from the beginning, Stop ends it, Pause and
// UnPause hold and resume it; it loops or ends after the clip's real length. Its position
// moves on with the engine's real (unscaled) clock, once per frame (AudioSystem), whether the
// output is a device or the null output of a headless run, and with the simulated clock as
// well. Volume (0 to 1) and mute apply to what it adds to the mix; a muted source still
// moves on. Pitch (0 to 3, 1 by default) plays the clip faster and higher or slower and
// lower, as a tape does: at pitch 2 a clip ends in half its length; at 0 the source holds
// where it is while it counts as playing. Disabling the component (or deactivating its
// object) stops it.
//
// Main thread only.
#include <cstdint>
#include <memory>

#include "engine/assets/AudioClip.h"
#include "engine/scene/Component.h"

namespace engine {

class AudioMixer;

class AudioSource : public Component {
public:
    AudioSource() = default;
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip stops the source.
    void SetClip(std::shared_ptr<AudioClip> clip);

    float volume() const { return volume_; }
    // Clamped to [0, 1].
    void SetVolume(float volume);
    bool mute() const { return mute_; }
    void SetMute(bool mute) { mute_ = mute; }
    bool loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    // Starts the clip each time the component becomes enabled on an active object (as a
    // template's sound that plays when its view appears).
    bool playOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool on) { playOnAwake_ = on; }
    float pitch() const { return pitch_; }
    // Clamped to [0, 3]; takes effect at once, also while the clip plays.
    void SetPitch(float pitch);

    // From the beginning of the clip. Nothing happens without a live clip; on a source that is
    // not active and enabled a warning is logged and nothing plays.
    void Play();
    void Stop();
    // Holds a playing source where it is (isPlaying turns false); UnPause goes on from there.
    void Pause();
    void UnPause();

    // Playing and not paused. The global pause (AudioListener) holds every source without
    // changing this.
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    // Seconds into the clip (0 while stopped).
    float time() const;
    // Moves a playing or paused source to seconds into its clip, clamped to the clip (a
    // looping clip wraps); a stopped source keeps 0, as it starts from the beginning.
    void SetTime(float seconds);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioMixer;
    enum class State : std::uint8_t { Stopped, Playing, Paused };

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
    bool mute_ = false;
    bool loop_ = false;
    float pitch_ = 1.0f;
    bool playOnAwake_ = false;
    bool registered_ = false;
    State state_ = State::Stopped;
    // The position in the clip, exactly: index_ frames and phase_ / 48000 of a frame. Each
    // output frame moves it on by step_ / 48000 clip frames (step_ is the clip's rate times
    // the pitch; 0 holds it).
    std::int64_t index_ = 0;
    std::int64_t phase_ = 0;
    std::int64_t step_ = 48000;
};

}  // namespace engine
