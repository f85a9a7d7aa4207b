/*
 * Turns elapsed real time into whole 48 kHz frames and passes them from the mixer to the current
 * output. EnsureTick registers Tick with the frame systems, and Tick hands the frame's unscaled
 * time to Advance, which does the work. The mixer, output, pause flag, volume and carried fraction
 * live in one static State, built on first use.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/FrameSystems.h"
#include "engine/core/Time.h"

namespace engine {

namespace {

struct State {
    AudioMixer mixer;
    std::shared_ptr<AudioOutput> output = std::make_shared<NullAudioOutput>();
    bool paused = false;
    float volume = 1.0f;
    double carry = 0.0;  // fraction of a frame not rendered yet
    std::int64_t played = 0;
    bool registered = false;
    std::vector<float> buffer;
};

State& S() {
    static State s;
    return s;
}

constexpr std::size_t kBlockFrames = 1024;

}  // namespace

AudioMixer& AudioSystem::mixer() { return S().mixer; }

void AudioSystem::SetOutput(std::shared_ptr<AudioOutput> output) {
    // The output is never left null, which lets output() and Advance dereference it unchecked.
    S().output = output ? std::move(output) : std::make_shared<NullAudioOutput>();
}

AudioOutput& AudioSystem::output() { return *S().output; }

bool AudioSystem::pause() { return S().paused; }
void AudioSystem::SetPause(bool paused) { S().paused = paused; }
float AudioSystem::volume() { return S().volume; }
void AudioSystem::SetVolume(float volume) {
    // NaN fails the comparison with itself and becomes silence; clamp alone would let it through.
    S().volume = volume == volume ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

void AudioSystem::EnsureTick() {
    State& s = S();
    if (s.registered) return;
    s.registered = true;
    FrameSystems::Add(&AudioSystem::Tick);
}

void AudioSystem::Tick() { Advance(Time::unscaledDeltaTime()); }

void AudioSystem::Advance(double seconds) {
    State& s = S();
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (!(seconds > 0.0)) return;
    // At 0.0166 s a frame this gives 796.8: 796 frames now and 0.8 carried. The next frame gives
    // 797.6, so 797 go out and 0.6 is carried.
    const double exact = seconds * AudioMixer::SampleRate + s.carry;
    const double whole = std::floor(exact);
    s.carry = exact - whole;
    auto frames = static_cast<std::size_t>(whole);
    AudioOutput& out = *s.output;
    // A device that has played (nearly) all it was given is topped up to its target queue.
    if (auto* device = dynamic_cast<AudioDeviceOutput*>(&out)) {
        const std::size_t queued = device->QueuedFrames();
        if (queued + frames < AudioDeviceOutput::TargetQueuedFrames) frames = AudioDeviceOutput::TargetQueuedFrames - queued;
        // The sizes are unsigned, so a queue already past the maximum must give 0 here; the bare
        // subtraction would wrap to a huge count.
        if (queued + frames > AudioDeviceOutput::MaxQueuedFrames)
            frames = queued < AudioDeviceOutput::MaxQueuedFrames ? AudioDeviceOutput::MaxQueuedFrames - queued : 0;
    }
    if (frames == 0) return;
    // Counted ahead of the branches below, so silence and skipped frames are included.
    s.played += static_cast<std::int64_t>(frames);
    if (!out.WantsSamples()) {
        if (!s.paused) s.mixer.Advance(frames);
        return;
    }
    s.buffer.resize(kBlockFrames * AudioOutput::Channels);
    while (frames > 0) {
        // 2500 frames go out as blocks of 1024, 1024 and 452.
        const std::size_t n = std::min(frames, kBlockFrames);
        if (s.paused) std::fill(s.buffer.begin(), s.buffer.begin() + static_cast<std::ptrdiff_t>(n * 2), 0.0f);
        else s.mixer.Render(s.buffer.data(), n, s.volume);
        out.Write(s.buffer.data(), n);
        frames -= n;
    }
}

std::int64_t AudioSystem::framesPlayed() { return S().played; }

}  // namespace engine
