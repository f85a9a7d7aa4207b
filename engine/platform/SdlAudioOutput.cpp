/*
 * Plays the engine's mix through an SDL audio device, with a ring buffer between the two threads.
 * Install opens a device and hands it to AudioSystem; Write then copies frames in, and SDL's
 * callback takes them out through Fill. written_ and read_ count frames and never wrap to the ring
 * size; their difference is what is queued, and the remainder by CapacityFrames is the place in
 * the ring. Close must stop the callback before it touches read_.
 */
#include "engine/platform/SdlAudioOutput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/AudioSystem.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes its own error lines to standard error ("ALSA lib confmisc.c:855:(parse_card)
// cannot find card '0'" and seven more on a machine without a sound card) when SDL tries its
// ALSA driver; the reason reaches SDL_GetError all the same, and the one warning of Install
// tells it.
void SilenceAlsa() { snd_lib_error_set_handler(&SilentAlsaError); }

}  // namespace

// The trailing () zeroes the samples. The ring lives as long as the object, so closing and
// reopening the device does not reallocate it.
SdlAudioOutput::SdlAudioOutput() : ring_(new float[CapacityFrames * Channels]()) {}

SdlAudioOutput::~SdlAudioOutput() { Close(); }

bool SdlAudioOutput::Open() {
    // Makes a second Open start afresh instead of leaking the first device.
    Close();
    error_.clear();
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = std::string("the audio system does not start: ") + SDL_GetError();
        return false;
    }
    // Set before the device is opened, so that the Close on the failure path below also shuts the
    // subsystem down.
    audioInit_ = true;
    SDL_AudioSpec want{};
    want.freq = SampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = Channels;
    want.samples = DeviceBufferFrames;
    want.callback = &SdlAudioOutput::Callback;
    // SDL hands this pointer back on its own thread, so the object must stay alive and in place
    // until Close.
    want.userdata = this;
    SDL_AudioSpec got{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device_ == 0) {
        error_ = std::string("the device does not open: ") + SDL_GetError();
        Close();
        return false;
    }
    const char* name = SDL_GetCurrentAudioDriver();
    driver_ = name ? name : "";
    // SDL opens devices paused; the callback starts to ask for frames only from here.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::Close() {
    // Must come first: once it returns no callback runs, so this thread may move read_, which
    // otherwise belongs to the callback.
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a callback that runs
    device_ = 0;
    if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInit_ = false;
    // What was queued is not played any more.
    read_.store(written_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

std::size_t SdlAudioOutput::QueuedFrames() const {
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    return static_cast<std::size_t>(w - r);
}

void SdlAudioOutput::Write(const float* samples, std::size_t frames) {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::size_t room = CapacityFrames - static_cast<std::size_t>(w - r);
    const std::size_t n = std::min(frames, room);
    dropped_ += static_cast<std::int64_t>(frames - n);
    // With a ring of 10 frames, w = 28 and r = 21, 7 are queued and 3 fit. Writing 5 drops 2 and
    // starts at 8: two frames go to the end of the ring, the third to its start.
    const std::size_t at = static_cast<std::size_t>(w % CapacityFrames);
    const std::size_t first = std::min(n, CapacityFrames - at);
    std::memcpy(ring_.get() + at * Channels, samples, first * Channels * sizeof(float));
    std::memcpy(ring_.get(), samples + first * Channels, (n - first) * Channels * sizeof(float));
    // Stored after the copies, with release, so that a callback that sees the new count also sees
    // the samples.
    written_.store(w + n, std::memory_order_release);
}

void SdlAudioOutput::Fill(float* out, std::size_t frames) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    // If 1024 frames are asked for and 600 are queued, 600 are copied and 424 zeroed; read_ moves
    // by 600, consumed_ by 1024 and starved_ by 424.
    const std::size_t n = std::min(frames, static_cast<std::size_t>(w - r));
    const std::size_t at = static_cast<std::size_t>(r % CapacityFrames);
    const std::size_t first = std::min(n, CapacityFrames - at);
    std::memcpy(out, ring_.get() + at * Channels, first * Channels * sizeof(float));
    std::memcpy(out + first * Channels, ring_.get(), (n - first) * Channels * sizeof(float));
    std::fill(out + n * Channels, out + frames * Channels, 0.0f);
    // Must follow the copies, since Write may reuse these places as soon as it sees the new count.
    read_.store(r + n, std::memory_order_release);
    consumed_.fetch_add(static_cast<std::int64_t>(frames), std::memory_order_release);
    if (n < frames) starved_.fetch_add(static_cast<std::int64_t>(frames - n), std::memory_order_relaxed);
}

void SDLCALL SdlAudioOutput::Callback(void* self, Uint8* stream, int len) {
    // len is in bytes: 8192 bytes of stereo floats are 1024 frames.
    const auto frames = static_cast<std::size_t>(len) / (sizeof(float) * Channels);
    static_cast<SdlAudioOutput*>(self)->Fill(reinterpret_cast<float*>(stream), frames);
}

std::shared_ptr<SdlAudioOutput> SdlAudioOutput::Install() {
    auto device = std::make_shared<SdlAudioOutput>();
    if (!device->Open()) {
        Log::Warning("Sound: no sound device (" + device->error() + "); sounds play on the clock, unheard");
        // Only an output of this class is replaced by null; one of another kind stays in use.
        if (dynamic_cast<SdlAudioOutput*>(&AudioSystem::output())) AudioSystem::SetOutput(nullptr);
        return nullptr;
    }
    AudioSystem::SetOutput(device);
    return device;
}

}  // namespace engine
