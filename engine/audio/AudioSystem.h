#pragma once
// The engine's audio: one mixer, one output (the null output until a device is set), the
// global pause and master volume. It runs as a frame system (engine::FrameSystems, at the
// start of every frame, from its first use on): it renders Time::unscaledDeltaTime() worth of
// 48 kHz frames (a fraction of a frame is carried to the next) into the output, or, for the
// null output, only moves the sources on. A device output whose queue has run low is topped
// up to its target (AudioDeviceOutput::TargetQueuedFrames), so the mix runs at most that far
// ahead of the clock; one that holds its most (MaxQueuedFrames) gets no more until it has
// played some, and the sources wait with it. While paused nothing moves; a device output is fed silence.
#include <cstdint>
#include <memory>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioOutput.h"

namespace engine {

class AudioSystem {
public:
    static AudioMixer& mixer();
    // null: the null output.
    static void SetOutput(std::shared_ptr<AudioOutput> output);
    static AudioOutput& output();

    static bool pause();
    static void SetPause(bool paused);
    static float volume();
    static void SetVolume(float volume);

    // The frame system's tick.
    static void Tick();
    // Renders (or, for the null output, moves the sources on by) seconds of audio.
    static void Advance(double seconds);
    // Frames handed to the output or skipped since start-up.
    static std::int64_t framesPlayed();

    // Makes sure the tick is registered (the sources call it when they are enabled).
    static void EnsureTick();
};

}  // namespace engine
