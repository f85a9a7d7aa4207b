#pragma once
// Decodes a whole clip from memory into interleaved signed 16-bit samples at the clip's own
// rate and channel count: MPEG audio (layers I to III) with libmpg123, WAV of any sample
// format and Ogg Vorbis or Opus with libsndfile. The format is decided by the bytes'
// signature (DetectAudioFormat); the decoder must agree with it. Pure: safe on worker threads.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioFormat.h"
#include "engine/core/Bytes.h"

namespace engine {

struct DecodedAudio {
    AudioFormat format = AudioFormat::Unknown;
    int channels = 0;
    int sampleRate = 0;
    // frames() * channels samples, frame after frame.
    std::vector<std::int16_t> samples;

    std::int64_t frames() const { return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
    // Seconds.
    double length() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0; }
};

class AudioDecoder {
public:
    // Raises engine::DecodeError, naming `name` (a file or address) and the reason, when the
    // bytes are not audio of a known format or do not decode.
    static DecodedAudio Decode(const Bytes& bytes, const std::string& name);
};

}  // namespace engine
