// Decoding real files: WAV images made here in several sample formats, and the demo content's
// MP3 and WAV sounds made by its content tools (espeak-ng, sox, lame). The format is told by
// the bytes, never by the name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioFormat.h"
#include "engine/core/Errors.h"
#include "tests/engine/audio/TestWav.h"

namespace engine {
namespace {

using audiotest::ReadFile;

TEST(AudioDecoderTest, TellsTheFormatFromTheBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        AudioFormat format;
    };
    const Case cases[] = {
        {"RIFF/WAVE", audiotest::LevelWav(0.01, 1), AudioFormat::Wav},
        {"RIFF of another kind", ToBytes("RIFF\x10\0\0\0AVI LIST"), AudioFormat::Unknown},
        {"ID3v2 tag", ToBytes(std::string("ID3\x04\0\0\0\0\0\x10", 10)), AudioFormat::Mpeg},
        {"MPEG-1 layer III frame", Bytes{0xFF, 0xFB, 0x90, 0x64}, AudioFormat::Mpeg},
        {"MPEG-2 layer III frame", Bytes{0xFF, 0xF3, 0x48, 0xC4}, AudioFormat::Mpeg},
        {"sync with a reserved layer", Bytes{0xFF, 0xF9, 0x90, 0x64}, AudioFormat::Unknown},
        {"sync with a bad bit rate", Bytes{0xFF, 0xFB, 0xF0, 0x64}, AudioFormat::Unknown},
        {"Ogg page", ToBytes("OggS\0\x02"), AudioFormat::Ogg},
        {"an HTML error page", ToBytes("<html>404</html>"), AudioFormat::Unknown},
        {"nothing", Bytes{}, AudioFormat::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DetectAudioFormat(c.bytes.data(), c.bytes.size()), c.format);
    }
    EXPECT_EQ(DetectAudioFormat(ReadFile(audiotest::DemoAudio("m-count-0001.mp3")).data(), 4), AudioFormat::Mpeg);
}

TEST(AudioDecoderTest, WavOfEverySampleFormatDecodesExactly) {
    // 16-bit mono at 22.05 kHz, a ramp: every sample comes back as written.
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 2205; ++i) ramp.push_back(static_cast<std::int16_t>(i * 13 - 14000));
    DecodedAudio mono = AudioDecoder::Decode(audiotest::Wav16(ramp, 22050, 1), "ramp.wav");
    EXPECT_EQ(mono.format, AudioFormat::Wav);
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.sampleRate, 22050);
    EXPECT_EQ(mono.frames(), 2205);
    EXPECT_DOUBLE_EQ(mono.length(), 0.1);
    EXPECT_EQ(mono.samples, ramp);

    // Stereo keeps the channels apart.
    DecodedAudio stereo = AudioDecoder::Decode(audiotest::Wav16({100, -100, 200, -200, 300, -300}, 44100, 2), "s.wav");
    EXPECT_EQ(stereo.channels, 2);
    EXPECT_EQ(stereo.frames(), 3);
    EXPECT_EQ(stereo.samples, (std::vector<std::int16_t>{100, -100, 200, -200, 300, -300}));

    // 32-bit float samples become 16-bit.
    DecodedAudio floats = AudioDecoder::Decode(audiotest::WavFloat({0.5f, -0.25f, 0.0f, 1.0f}, 48000, 1), "f.wav");
    ASSERT_EQ(floats.frames(), 4);
    EXPECT_NEAR(floats.samples[0], 16384, 1);
    EXPECT_NEAR(floats.samples[1], -8192, 1);
    EXPECT_EQ(floats.samples[2], 0);
    EXPECT_GE(floats.samples[3], 32766);
}

TEST(AudioDecoderTest, TheDemoSoundsDecodeWithTheirRealLength) {
    struct Case {
        std::string path;
        AudioFormat format;
        int channels;
        int rate;
        double minSeconds, maxSeconds;
    };
    const Case cases[] = {
        // The spoken prompt (espeak-ng, lame at 48 kbit/s), the tune (sox, 8 s of stereo that
        // lame at 64 kbit/s stores at 24 kHz; its gapless header makes the length exact), the
        // lesson's word (WAV).
        {audiotest::DemoAudio("m-count-0001.mp3"), AudioFormat::Mpeg, 1, 22050, 1.0, 4.0},
        {audiotest::DemoAudio("bgm-letters.mp3"), AudioFormat::Mpeg, 2, 24000, 7.99, 8.01},
        {audiotest::SourceDir() + "/demo/content/Assets/Lessons/Letters/Audio/ren.wav", AudioFormat::Wav, 1, 16000, 0.3, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Bytes bytes = ReadFile(c.path);
        ASSERT_FALSE(bytes.empty());
        auto clip = AudioClip::Decode(bytes, c.path);
        EXPECT_EQ(clip->format(), c.format);
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), c.rate);
        EXPECT_GE(clip->length(), c.minSeconds);
        EXPECT_LE(clip->length(), c.maxSeconds);
        bool sound = false;
        for (std::int16_t s : clip->data()) sound = sound || s > 1000 || s < -1000;
        EXPECT_TRUE(sound) << "not silence";
        clip->Destroy();
        EXPECT_TRUE(clip->data().empty()) << "destroying frees the samples";
    }
}

TEST(AudioDecoderTest, BytesThatAreNotAudioFailNamingTheFile) {
    Bytes mp3 = ReadFile(audiotest::DemoAudio("m-count-0001.mp3"));
    Bytes header(mp3.begin(), mp3.begin() + 3);  // "ID3" or a frame sync, cut short
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"text", ToBytes("this is not a sound")},
        {"empty", Bytes{}},
        {"a WAV header without its format", ToBytes(std::string("RIFF\x04\0\0\0WAVE", 12))},
        {"a WAV without samples", audiotest::Wav16({}, 22050, 1)},
        {"MPEG sync bytes then garbage", Bytes{0xFF, 0xFB, 0x90, 0x64, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            AudioDecoder::Decode(c.bytes, "Assets/Sound/broken.mp3");
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find("Assets/Sound/broken.mp3"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace engine
