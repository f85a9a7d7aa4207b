// MPEG audio through libmpg123 (AudioDecoder, the app's sounds and music). Decode either raises
// engine::DecodeError or gives a clip of one or two channels at an MPEG rate whose samples
// fill whole frames, no more than the bytes can hold: every MPEG frame has a 4-byte header and
// at most 1152 samples of each channel, whatever its Xing or LAME header claims.
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioFormat.h"
#include "engine/core/Errors.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    if (engine::DetectAudioFormat(data, size) != engine::AudioFormat::Mpeg) return 0;
    engine::DecodedAudio audio;
    try {
        audio = engine::AudioDecoder::Decode(fuzz::ToBytes(data, size), "fuzz.mp3");
    } catch (const engine::DecodeError&) {
        return 0;
    }
    FUZZ_CHECK(audio.format == engine::AudioFormat::Mpeg);
    FUZZ_CHECK(audio.channels == 1 || audio.channels == 2);
    FUZZ_CHECK(audio.sampleRate >= 8000 && audio.sampleRate <= 48000);
    FUZZ_CHECK(!audio.samples.empty());
    FUZZ_CHECK(audio.samples.size() % static_cast<std::size_t>(audio.channels) == 0);
    FUZZ_CHECK(audio.samples.size() <= size * (1152 * 2 / 4));
    return 0;
}
