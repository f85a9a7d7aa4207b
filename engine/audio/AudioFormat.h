#pragma once
// The container or stream format of encoded audio, as told by the bytes themselves: a file's
// name or address says nothing about what a server or a bundle really holds.
#include <cstddef>
#include <cstdint>

namespace engine {

enum class AudioFormat : std::uint8_t { Unknown = 0, Mpeg = 1, Wav = 2, Ogg = 3 };

// "RIFF"...."WAVE" is WAV, "OggS" is Ogg, an ID3v2 tag ("ID3") or an MPEG audio frame header
// (11 sync bits, a valid version, layer, bit rate and sample rate) is MPEG audio; anything
// else is Unknown.
AudioFormat DetectAudioFormat(const std::uint8_t* data, std::size_t size);

const char* AudioFormatName(AudioFormat format);

}  // namespace engine
