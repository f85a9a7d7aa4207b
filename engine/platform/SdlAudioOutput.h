#pragma once
// The engine's mix on SDL's audio device. The audio system renders on the main thread (once a
// frame, as much as the clock moved on) and writes into a ring of CapacityFrames frames; SDL's
// audio callback, on SDL's audio thread, takes from the ring what the device asks for and
// plays silence for what is missing. The two sides share only the ring and two positions
// (one writer, one reader, atomics with release and acquire ordering): the callback never
// allocates, locks or waits. The audio system writes no more than the ring holds; what a
// writer gives beyond that is dropped.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioOutput.h"

namespace engine {

class SdlAudioOutput final : public AudioDeviceOutput {
public:
    // The most the audio system queues (about 171 ms at 48 kHz).
    static constexpr std::size_t CapacityFrames = MaxQueuedFrames;
    // Frames the device asks for at a time (about 21 ms).
    static constexpr int DeviceBufferFrames = 1024;

    SdlAudioOutput();
    ~SdlAudioOutput() override;

    // Opens the default device (SDL_AUDIODRIVER picks the driver) for 48 kHz stereo floats;
    // SDL converts for a device that wants another format.
    bool Open() override;
    void Close() override;
    bool isOpen() const { return device_ != 0; }
    void Write(const float* samples, std::size_t frames) override;
    std::size_t QueuedFrames() const override;

    // The device's frames taken so far: mixed frames and silence.
    std::int64_t framesConsumed() const { return consumed_.load(std::memory_order_acquire); }
    // Frames of silence played because the ring was empty.
    std::int64_t framesStarved() const { return starved_.load(std::memory_order_acquire); }
    // Frames the ring had no room for.
    std::int64_t framesDropped() const { return dropped_; }
    const std::string& driver() const { return driver_; }

    // Opens the device and makes it the audio system's output; where none opens, the audio
    // system keeps (or gets) the null output and one log line says why. Returns the opened
    // output, or null.
    static std::shared_ptr<SdlAudioOutput> Install();

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int len);
    void Fill(float* out, std::size_t frames);

    std::unique_ptr<float[]> ring_;
    std::atomic<std::uint64_t> written_{0};  // frames, ever; only Write moves it
    std::atomic<std::uint64_t> read_{0};     // frames, ever; only the callback moves it
    std::atomic<std::int64_t> consumed_{0};
    std::atomic<std::int64_t> starved_{0};
    std::int64_t dropped_ = 0;
    SDL_AudioDeviceID device_ = 0;
    bool audioInit_ = false;
    std::string driver_;
};

}  // namespace engine
