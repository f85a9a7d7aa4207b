#pragma once
// Real WAV files made in tests: 16-bit PCM (or 32-bit float) RIFF/WAVE images of a sine, a
// constant level or silence, at any rate and channel count; and the demo content's MP3 files,
// which its content tools made with lame.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/Bytes.h"

namespace audiotest {

inline void Put16(engine::Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(engine::Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
inline void PutTag(engine::Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A WAV image of the given interleaved 16-bit samples.
inline engine::Bytes Wav16(const std::vector<std::int16_t>& samples, int rate, int channels) {
    engine::Bytes b;
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    PutTag(b, "RIFF");
    Put32(b, 36 + dataSize);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, static_cast<std::uint16_t>(channels));
    Put32(b, static_cast<std::uint32_t>(rate));
    Put32(b, static_cast<std::uint32_t>(rate * channels * 2));
    Put16(b, static_cast<std::uint16_t>(channels * 2));
    Put16(b, 16);
    PutTag(b, "data");
    Put32(b, dataSize);
    for (std::int16_t s : samples) Put16(b, static_cast<std::uint16_t>(s));
    return b;
}

// A WAV image of 32-bit float samples.
inline engine::Bytes WavFloat(const std::vector<float>& samples, int rate, int channels) {
    engine::Bytes b;
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 4);
    PutTag(b, "RIFF");
    Put32(b, 36 + dataSize);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 3);  // IEEE float
    Put16(b, static_cast<std::uint16_t>(channels));
    Put32(b, static_cast<std::uint32_t>(rate));
    Put32(b, static_cast<std::uint32_t>(rate * channels * 4));
    Put16(b, static_cast<std::uint16_t>(channels * 4));
    Put16(b, 32);
    PutTag(b, "data");
    Put32(b, dataSize);
    for (float f : samples) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        Put32(b, v);
    }
    return b;
}

// seconds of a constant level on every channel.
inline engine::Bytes LevelWav(double seconds, std::int16_t level, int rate = 48000, int channels = 1) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    return Wav16(std::vector<std::int16_t>(frames * static_cast<std::size_t>(channels), level), rate, channels);
}

// seconds of a sine of the given frequency and amplitude (0 to 1), the same on every channel.
inline std::vector<std::int16_t> Sine(double seconds, double hz, double amplitude, int rate, int channels) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<std::int16_t> out;
    out.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) out.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
    }
    return out;
}

inline engine::Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return engine::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string SourceDir() {
#ifdef QB_SOURCE_DIR
    return QB_SOURCE_DIR;
#else
    return ".";
#endif
}

// The demo content's sounds, made by demo/content/tools/make_media.py.
inline std::string DemoAudio(const std::string& name) {
    return SourceDir() + "/demo/content/Assets/Tovik/Res/Audio/Common/" + name;
}

}  // namespace audiotest
