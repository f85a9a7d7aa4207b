#pragma once
// A decoded audio clip: interleaved signed 16-bit samples at the clip's own sample rate and
// channel count, so its length is real. Clips are decoded when they are loaded (from a bundle,
// a download or a file) by AudioClip::Decode; the format comes from the bytes' signature, not
// from a file name. Destroying the clip frees its samples (a source playing it stops).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioFormat.h"
#include "engine/core/Bytes.h"

namespace engine {

class AudioClip : public Asset {
public:
    AudioClip() = default;
    AudioClip(DecodedAudio audio, std::string name = {});

    // Raises engine::DecodeError naming `name` when the bytes are not audio that decodes.
    static std::shared_ptr<AudioClip> Decode(const Bytes& bytes, const std::string& name);

    AudioFormat format() const { return format_; }
    // Seconds.
    float length() const { return sampleRate_ > 0 ? static_cast<float>(static_cast<double>(frames_) / sampleRate_) : 0.0f; }
    // Sample frames per channel.
    std::int64_t samples() const { return frames_; }
    int channels() const { return channels_; }
    // Sample rate in Hz.
    int frequency() const { return sampleRate_; }
    // samples() * channels() values, frame after frame; empty once destroyed.
    const std::vector<std::int16_t>& data() const { return data_; }

    const char* TypeName() const override { return "AudioClip"; }

protected:
    void OnDestroy() override;

private:
    AudioFormat format_ = AudioFormat::Unknown;
    int channels_ = 0;
    int sampleRate_ = 0;
    std::int64_t frames_ = 0;
    std::vector<std::int16_t> data_;
};

}  // namespace engine
