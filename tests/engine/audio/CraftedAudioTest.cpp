// Audio whose headers lie about its length: the decoder sizes its buffers by what the bytes
// can hold, not by what the header claims. The largest single allocation of a decode is
// measured by replacing the global allocation functions of this test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/audio/AudioDecoder.h"
#include "engine/core/Errors.h"
#include "tests/engine/audio/TestWav.h"

#include "tests/support/Sanitizers.h"

namespace {
thread_local std::size_t t_largest = 0;
}

#ifndef QB_THREAD_SANITIZER
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    t_largest = std::max(t_largest, size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace engine {
namespace {

// The demo's spoken prompt (14,263 bytes, MPEG-2 layer III, mono, 22.05 kHz) with its first
// frame made a Xing frame (side information all zero, then the tag) that claims `frames`
// frames of 576 samples.
Bytes WithFakeFrameCount(std::uint32_t frames) {
    Bytes mp3 = audiotest::ReadFile(audiotest::DemoAudio("m-count-0001.mp3"));
    EXPECT_EQ(mp3.size(), 14263u);
    EXPECT_EQ(mp3[0], 0xFF);
    EXPECT_EQ(mp3[1], 0xF3);         // MPEG-2 layer III without CRC
    EXPECT_EQ(mp3[3] >> 6, 3);       // mono: 9 bytes of side information after the header
    std::fill(mp3.begin() + 4, mp3.begin() + 13, 0);
    const std::size_t at = 4 + 9;
    const std::uint8_t tag[12] = {'X', 'i', 'n', 'g', 0, 0, 0, 1,  // flags: the frame count only
                                  static_cast<std::uint8_t>(frames >> 24), static_cast<std::uint8_t>(frames >> 16),
                                  static_cast<std::uint8_t>(frames >> 8), static_cast<std::uint8_t>(frames)};
    std::copy(std::begin(tag), std::end(tag), mp3.begin() + static_cast<std::ptrdiff_t>(at));
    return mp3;
}

TEST(CraftedAudioTest, AFakeFrameCountSizesNothingPastWhatTheBytesHold) {
#ifdef QB_THREAD_SANITIZER
    GTEST_SKIP() << "allocation sizes are not measured under ThreadSanitizer";
#endif
    struct Case {
        std::uint32_t frames;
        const char* what;
    };
    const Case cases[] = {
        {3'700'000, "2.13e9 samples: 4.26 GB of 16-bit samples"},
        {0x7fffffff, "the largest count a header holds"},
        {100, "fewer frames than the file has"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes mp3 = WithFakeFrameCount(c.frames);
        t_largest = 0;
        DecodedAudio audio = AudioDecoder::Decode(mp3, "Assets/Sound/fake-length.mp3");
        const std::size_t largest = t_largest;
        // 14 KB of 48 kbit/s MPEG hold about 2.4 s; the real sound is all there.
        EXPECT_EQ(audio.channels, 1);
        EXPECT_EQ(audio.sampleRate, 22050);
        EXPECT_GT(audio.length(), 1.0);
        EXPECT_LT(audio.length(), 4.0);
        EXPECT_LT(largest, std::size_t{4} << 20) << "a buffer of " << largest << " bytes for 14 KB of input";
    }
}

TEST(CraftedAudioTest, AWavHeaderClaimingMoreThanTheFileHoldsDecodesWhatIsThere) {
#ifdef QB_THREAD_SANITIZER
    GTEST_SKIP() << "allocation sizes are not measured under ThreadSanitizer";
#endif
    // 1000 frames of stereo; the data chunk claims 4 GB.
    std::vector<std::int16_t> samples(2000, 1234);
    Bytes wav = audiotest::Wav16(samples, 44100, 2);
    for (std::size_t i = 40; i < 44; ++i) wav[i] = 0xFF;
    t_largest = 0;
    DecodedAudio audio = AudioDecoder::Decode(wav, "long.wav");
    EXPECT_EQ(audio.frames(), 1000);
    EXPECT_LT(t_largest, std::size_t{1} << 20);
}

}  // namespace
}  // namespace engine
