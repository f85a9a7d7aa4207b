#pragma once
// Where the mix goes. The audio system renders on the main thread, once per frame, exactly as
// many 48 kHz stereo frames as the engine's real clock moved on, and hands them to the output:
//   NullAudioOutput     headless runs and tests: takes nothing, so nothing is mixed and the
//                       sources only move on (a clip still plays for its real length)
//   AudioDeviceOutput   a sound device (the desktop player connects SDL's audio device): it
//                       queues what it is given and plays it with its own latency
#include <cstddef>
#include <string>

namespace engine {

class AudioOutput {
public:
    static constexpr int SampleRate = 48000;
    static constexpr int Channels = 2;

    virtual ~AudioOutput() = default;
    // False for an output that plays nothing: the system then skips the mixing.
    virtual bool WantsSamples() const { return true; }
    // frames frames of interleaved stereo float samples in [-1, 1]; main thread.
    virtual void Write(const float* samples, std::size_t frames) = 0;
};

class NullAudioOutput final : public AudioOutput {
public:
    bool WantsSamples() const override { return false; }
    void Write(const float*, std::size_t) override {}
};

class AudioDeviceOutput : public AudioOutput {
public:
    // What the audio system keeps queued on a device: when the queue has run below this (at
    // the start, after a long frame), it renders that much more at once, so that frame-time
    // jitter does not starve the device. About 43 ms.
    static constexpr std::size_t TargetQueuedFrames = 2048;
    // The most it keeps queued (about 171 ms): when the frame loop runs ahead of the device
    // (a device clock a little slower than the system's, a simulated clock), it renders no
    // further than this, so that the sound neither skips nor lags more and more.
    static constexpr std::size_t MaxQueuedFrames = 4 * TargetQueuedFrames;

    // Opens the device at 48 kHz, stereo, float samples; false (with error() saying why)
    // when there is no device to open.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Frames written and not played yet (the latency the device adds).
    virtual std::size_t QueuedFrames() const = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

}  // namespace engine
