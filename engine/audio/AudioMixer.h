#pragma once
// Sums the playing sources into 48 kHz stereo float frames. Each source adds its clip's
// samples (resampled linearly when the clip has another rate; a mono clip on both channels,
// the first two channels of a clip with more) times its volume, nothing when muted; the sum
// is scaled by the master volume and clipped to [-1, 1]. Rendering moves every playing
// source on by the frames rendered, and ends (or loops) those that reach the end of their
// clip. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class AudioSource;

class AudioMixer {
public:
    static constexpr int SampleRate = 48000;

    // Sources register while they are enabled; listeners are counted.
    void Add(AudioSource* source);
    void Remove(AudioSource* source);
    void AddListener() { ++listeners_; }
    void RemoveListener() {
        if (listeners_ > 0) --listeners_;
    }
    int listenerCount() const { return listeners_; }
    std::size_t sourceCount() const { return sources_.size(); }

    // Writes frames stereo frames (2 * frames floats) into out and moves the sources on.
    // Without a listener the frames are silent.
    void Render(float* out, std::size_t frames, float masterVolume);
    // Moves the playing sources on by frames frames, without mixing.
    void Advance(std::size_t frames);

private:
    static void MixSource(AudioSource& s, float* out, std::size_t frames);
    static void AdvanceSource(AudioSource& s, std::size_t frames);
    // A source whose clip was destroyed stops.
    static bool Playable(AudioSource& s);

    std::vector<AudioSource*> sources_;
    int listeners_ = 0;
};

}  // namespace engine
