// WAV and Ogg (Vorbis, Opus) audio through libsndfile (AudioDecoder). Decode either raises
// engine::DecodeError or gives a clip of the format its bytes begin as, with channels and a
// rate, whose samples fill whole frames.
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioFormat.h"
#include "engine/core/Errors.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    const engine::AudioFormat format = engine::DetectAudioFormat(data, size);
    if (format != engine::AudioFormat::Wav && format != engine::AudioFormat::Ogg) return 0;
    engine::DecodedAudio audio;
    try {
        audio = engine::AudioDecoder::Decode(fuzz::ToBytes(data, size), "fuzz.wav");
    } catch (const engine::DecodeError&) {
        return 0;
    }
    FUZZ_CHECK(audio.format == format);
    FUZZ_CHECK(audio.channels > 0 && audio.sampleRate > 0);
    FUZZ_CHECK(!audio.samples.empty());
    FUZZ_CHECK(audio.samples.size() % static_cast<std::size_t>(audio.channels) == 0);
    return 0;
}
