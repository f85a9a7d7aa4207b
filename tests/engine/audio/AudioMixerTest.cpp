// The mixer and the sources on the engine clock: sums, volumes, mute, clipping, resampling,
// loops, the global pause and the listener; clips that end after their real length with the
// null output on the simulated clock. Real decoded clips on real components, no sleeping.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/engine/audio/TestWav.h"

namespace engine {
namespace {

// Keeps what it is given.
struct CaptureOutput : AudioOutput {
    // Interleaved stereo, left then right, so frame n sits at indexes 2n and 2n + 1. Every Write
    // appends; a test clears the vector when it wants frame 0 to be the first frame of its next
    // Render.
    std::vector<float> samples;
    void Write(const float* s, std::size_t frames) override { samples.insert(samples.end(), s, s + frames * 2); }
    std::size_t frames() const { return samples.size() / 2; }
    float left(std::size_t frame) const { return samples[frame * 2]; }
    float right(std::size_t frame) const { return samples[frame * 2 + 1]; }
};

// Fixture with one object that carries the listener and every source a test plays. Most tests move
// the mixer by hand through Render; those about the clock run whole frames through player. Samples
// land in capture unless a test installs another output.
class AudioMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        object = scene.CreateObject("Audio");
        listener = object->AddComponent<AudioListener>();
        capture = std::make_shared<CaptureOutput>();
        AudioSystem::SetOutput(capture);
    }
    // Output, pause, volume and clock are static state that outlives the fixture, so each is put
    // back here; a master volume of 0.5 left behind would halve the levels the next test expects.
    void TearDown() override {
        scene.Clear();
        AudioSystem::SetOutput(nullptr);
        AudioSystem::SetPause(false);
        AudioSystem::SetVolume(1.0f);
        Time::Reset();
    }

    static std::shared_ptr<AudioClip> Clip(const Bytes& wav) { return AudioClip::Decode(wav, "test.wav"); }
    // A playing source of clip.
    Ref<AudioSource> Play(const std::shared_ptr<AudioClip>& clip, float volume = 1.0f, bool loop = false) {
        auto s = object->AddComponent<AudioSource>();
        s->SetClip(clip);
        s->SetVolume(volume);
        s->SetLoop(loop);
        s->Play();
        return s;
    }
    // Renders exactly frames frames.
    void Render(std::size_t frames) { AudioSystem::Advance(static_cast<double>(frames) / AudioOutput::SampleRate + 1e-9); }

    LogCapture log;
    Scene scene;
    // Built from scene, so it must stay declared after it: members are constructed in declaration
    // order.
    Player player{scene};
    Ref<SceneObject> object;
    Ref<AudioListener> listener;
    std::shared_ptr<CaptureOutput> capture;
};

TEST_F(AudioMixerTest, SumsTheSourcesWithTheirVolumesAndClipsTheSum) {
    struct Case {
        const char* what;
        // One clip per level. A 16-bit level becomes level / 32768 in the mix, so 8192 is 0.25 and
        // 4096 is 0.125. volumes needs an entry for each level, as both are read with the same
        // index.
        std::vector<std::int16_t> levels;
        std::vector<float> volumes;
        float master;
        // Clamped to -1..1 after summing: three sources of 16384 give 1.5, heard as 1.0. With
        // volumes 0.5 and 1.0, levels 8192 and 4096 give 0.125 + 0.125 = 0.25.
        float expected;
    };
    const Case cases[] = {
        {"one source", {8192}, {1.0f}, 1.0f, 0.25f},
        {"two sources add", {8192, 4096}, {1.0f, 1.0f}, 1.0f, 0.375f},
        {"volume scales a source", {8192, 4096}, {0.5f, 1.0f}, 1.0f, 0.25f},
        {"master volume scales the sum", {8192, 8192}, {1.0f, 1.0f}, 0.5f, 0.25f},
        {"above full scale is clipped", {16384, 16384, 16384}, {1.0f, 1.0f, 1.0f}, 1.0f, 1.0f},
        {"below is clipped too", {-16384, -16384, -16384}, {1.0f, 1.0f, 1.0f}, 1.0f, -1.0f},
        {"opposite levels cancel", {12000, -12000}, {1.0f, 1.0f}, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Ref<AudioSource>> sources;
        for (std::size_t i = 0; i < c.levels.size(); ++i)
            sources.push_back(Play(Clip(audiotest::LevelWav(0.1, c.levels[i])), c.volumes[i]));
        AudioSystem::SetVolume(c.master);
        capture->samples.clear();
        Render(480);
        // Stops the test on a short capture, since left and right index the vector without a
        // bounds check.
        ASSERT_EQ(capture->frames(), 480u);
        for (std::size_t f = 0; f < 480; f += 37) {
            EXPECT_NEAR(capture->left(f), c.expected, 1e-5f) << "frame " << f;
            EXPECT_NEAR(capture->right(f), c.expected, 1e-5f) << "a mono clip sounds on both channels";
        }
        // Only 480 of each clip's 4800 frames have played, so sources left alive would sound in
        // the next case too.
        for (auto& s : sources) Scene::DestroyImmediate(Ref<Component>(s));
    }
}

TEST_F(AudioMixerTest, MuteSilencesASourceThatStillMovesOn) {
    auto loud = Play(Clip(audiotest::LevelWav(0.1, 8192)));
    auto muted = Play(Clip(audiotest::LevelWav(0.05, 8192)));
    muted->SetMute(true);
    Render(480);
    // Only loud is heard; the muted clip has the same level and would have made this 0.5.
    EXPECT_NEAR(capture->left(100), 0.25f, 1e-5f);
    EXPECT_NEAR(muted->time(), 0.01f, 1e-5f);
    Render(2400);  // 0.06 s in: the muted 0.05 s clip has ended
    EXPECT_FALSE(muted->isPlaying());
    EXPECT_TRUE(loud->isPlaying());
}

TEST_F(AudioMixerTest, StereoClipsKeepTheirChannels) {
    // Left and right differ in sign and size, so swapped or blended channels would show: 8192 is
    // 0.25 and -4096 is -0.125.
    std::vector<std::int16_t> lr;
    for (int i = 0; i < 4800; ++i) {
        lr.push_back(8192);
        lr.push_back(-4096);
    }
    Play(Clip(audiotest::Wav16(lr, 48000, 2)));
    Render(100);
    EXPECT_NEAR(capture->left(50), 0.25f, 1e-5f);
    EXPECT_NEAR(capture->right(50), -0.125f, 1e-5f);
}

TEST_F(AudioMixerTest, ClipsOfOtherRatesAreResampledAndLastTheirRealLength) {
    // A ramp at 24 kHz: every output frame between two clip samples is their midpoint.
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 2400; ++i) ramp.push_back(static_cast<std::int16_t>(i * 10));  // 0.1 s
    auto source = Play(Clip(audiotest::Wav16(ramp, 24000, 1)));
    Render(8);
    // Output frame f reads clip position f / 2, whose value is f / 2 * 10 = f * 5. Frame 3 falls
    // at position 1.5, between samples 10 and 20, and gives 15.
    for (int f = 0; f < 8; ++f) EXPECT_NEAR(capture->left(static_cast<std::size_t>(f)), f * 5 / 32768.0f, 1e-6f) << f;
    // 0.1 s of a 24 kHz clip is 4800 output frames, whatever the clip's own rate.
    Render(4800 - 8 - 1);
    EXPECT_TRUE(source->isPlaying());
    Render(1);
    EXPECT_FALSE(source->isPlaying());

    // Each output frame moves 44100 / 48000 = 0.91875 clip frames. After 4799 the position is
    // about 4409.08, still inside the 4410 frames; the next one reaches 4410 and ends the clip.
    auto cd = Play(Clip(audiotest::LevelWav(0.1, 100, 44100, 2)));
    Render(4799);
    EXPECT_TRUE(cd->isPlaying());
    Render(1);
    EXPECT_FALSE(cd->isPlaying()) << "44.1 kHz: 4410 clip frames in 4800 output frames";
}

TEST_F(AudioMixerTest, PitchPlaysFasterOrSlowerAndZeroHoldsTheSource) {
    // A ramp at 48 kHz: pitch 2 reads every other sample and ends in half the clip's length.
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 4800; ++i) ramp.push_back(static_cast<std::int16_t>(i * 4));  // 0.1 s
    auto clip = Clip(audiotest::Wav16(ramp, 48000, 1));
    struct Case {
        float pitch;
        // The pitch the source keeps, which also sets the reading speed: 7 is limited to 3, so
        // that clip ends after 4800 / 3 = 1600 frames.
        float expectSet;
        std::size_t framesToEnd;  // output frames until the clip has ended
    };
    for (const Case& c : std::vector<Case>{{2.0f, 2.0f, 2400}, {0.5f, 0.5f, 9600}, {7.0f, 3.0f, 1600}, {1.0f, 1.0f, 4800}}) {
        capture->samples.clear();
        auto s = object->AddComponent<AudioSource>();
        s->SetClip(clip);
        s->SetPitch(c.pitch);
        EXPECT_EQ(s->pitch(), c.expectSet);
        s->Play();
        Render(4);
        for (std::size_t f = 0; f < 4; ++f)
            EXPECT_NEAR(capture->left(f), static_cast<float>(f) * c.expectSet * 4 / 32768.0f, 1e-6f) << c.pitch << " frame " << f;
        // With the 4 frames above this leaves exactly one to play, so the checks on both sides of
        // the next Render pin the end to a single frame.
        Render(c.framesToEnd - 4 - 1);
        EXPECT_TRUE(s->isPlaying()) << c.pitch;
        Render(1);
        EXPECT_FALSE(s->isPlaying()) << c.pitch;
        Scene::DestroyImmediate(Ref<Component>(s));
    }

    // Pitch 0 holds a playing source where it is; raising it goes on from there.
    auto held = Play(clip);
    Render(480);
    held->SetPitch(0.0f);
    capture->samples.clear();
    // Ten times the clip's length, so a source that crept on at pitch 0 would have ended or shown
    // a later time.
    Render(48000);
    EXPECT_TRUE(held->isPlaying());
    EXPECT_NEAR(held->time(), 0.01f, 1e-5f);
    EXPECT_EQ(capture->left(100), 0.0f) << "a held source adds nothing";
    held->SetPitch(1.0f);
    // 480 of the 4800 frames were played before the hold, which leaves 4320.
    Render(4320 - 1);
    EXPECT_TRUE(held->isPlaying());
    Render(1);
    EXPECT_FALSE(held->isPlaying());
    // A NaN pitch is ignored and the last value stays.
    held->SetPitch(std::nanf(""));
    EXPECT_EQ(held->pitch(), 1.0f);
}

TEST_F(AudioMixerTest, SettingTheTimeMovesAPlayingSourceWithinItsClip) {
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 4800; ++i) ramp.push_back(static_cast<std::int16_t>(i * 4));  // 0.1 s
    auto s = object->AddComponent<AudioSource>();
    s->SetClip(Clip(audiotest::Wav16(ramp, 48000, 1)));
    s->SetTime(0.05f);
    EXPECT_EQ(s->time(), 0.0f) << "a stopped source starts from the beginning";
    s->Play();
    s->SetTime(0.05f);
    EXPECT_NEAR(s->time(), 0.05f, 1e-6f);
    capture->samples.clear();
    Render(1);
    // 0.05 s is clip frame 2400, and the ramp rises by 4 a frame, so the first sample heard is
    // 2400 * 4.
    EXPECT_NEAR(capture->left(0), 2400 * 4 / 32768.0f, 1e-6f);
    // One of the 2400 remaining frames has been rendered and one is kept back, so the next Render
    // must be the one that ends the clip.
    Render(2400 - 2);
    EXPECT_TRUE(s->isPlaying());
    Render(1);
    EXPECT_FALSE(s->isPlaying());
    // Past the end: the last frame of a clip that does not loop, wrapped for one that does.
    s->Play();
    // Lands on the last frame, not past it, so the source still has one frame to give and ends
    // after it.
    s->SetTime(5.0f);
    Render(1);
    EXPECT_FALSE(s->isPlaying());
    s->SetLoop(true);
    s->Play();
    // Wraps by the clip's length: 0.125 - 0.1 = 0.025 s. A negative time goes to the start instead
    // of wrapping back from the end.
    s->SetTime(0.125f);
    EXPECT_NEAR(s->time(), 0.025f, 1e-6f);
    s->SetTime(-1.0f);
    EXPECT_EQ(s->time(), 0.0f);
}

TEST_F(AudioMixerTest, ATimeFarPastTheEndStaysWithinTheClip) {
    // Scripts may set any number: 1e300 arrives as an infinite float, 1e30 seconds is more
    // clip frames than a 64-bit index holds.
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 4800; ++i) ramp.push_back(static_cast<std::int16_t>(i * 4));  // 0.1 s
    const auto clip = Clip(audiotest::Wav16(ramp, 48000, 1));
    for (const bool loop : {false, true}) {
        // At 48 kHz, 1e15 s is 4.8e19 frames, also past 64 bits, while 3.0e5 s is 1.44e10, which
        // fits 64 bits but not 32.
        for (const float seconds : {INFINITY, 1e30f, 1e15f, 3.0e5f}) {
            SCOPED_TRACE(testing::Message() << "loop " << loop << ", " << seconds << " s");
            auto s = Play(clip, 1.0f, loop);
            s->SetTime(seconds);
            // Where a looping source lands is not pinned for such times, only that it is inside
            // the clip.
            EXPECT_GE(s->time(), 0.0f);
            EXPECT_LT(s->time(), 0.1f);
            if (!loop) {
                EXPECT_NEAR(s->time(), 4799 / 48000.0f, 1e-6f) << "the last frame";
            }
            capture->samples.clear();
            Render(1);
            ASSERT_EQ(capture->frames(), 1u);
            EXPECT_GE(capture->left(0), 0.0f) << "a sample of the ramp";
            EXPECT_LT(capture->left(0), 4800 * 4 / 32768.0f);
            // Without a loop the one rendered frame was the clip's last, so the source has ended;
            // with a loop it goes on.
            EXPECT_EQ(s->isPlaying(), loop);
            s->Stop();
        }
    }
}

TEST_F(AudioMixerTest, ALoopingClipGoesOnAndStopEndsIt) {
    std::vector<std::int16_t> steps;
    for (int i = 0; i < 480; ++i) steps.push_back(i < 240 ? 8192 : -8192);  // 10 ms
    auto source = Play(Clip(audiotest::Wav16(steps, 48000, 1)), 1.0f, true);
    // Ten full turns of 480 frames and 100 more. Offsets 10 and 250 below fall on either side of
    // the step at frame 240.
    Render(480 * 10 + 100);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(capture->left(480 * 7 + 10), 0.25f, 1e-5f) << "the eighth turn, first half";
    EXPECT_NEAR(capture->left(480 * 7 + 250), -0.25f, 1e-5f);
    source->Stop();
    capture->samples.clear();
    Render(100);
    EXPECT_EQ(capture->left(50), 0.0f);
}

TEST_F(AudioMixerTest, TheGlobalPauseHoldsEverySourceWithoutEndingIt) {
    auto source = Play(Clip(audiotest::LevelWav(0.1, 8192)));
    Render(2400);
    AudioListener::SetPause(true);
    capture->samples.clear();
    // Far longer than the half clip that is left. The output still receives frames while paused,
    // which is why frame 1000 can be read below.
    Render(48000);
    EXPECT_TRUE(source->isPlaying()) << "held, not ended";
    EXPECT_NEAR(source->time(), 0.05f, 1e-5f);
    EXPECT_EQ(capture->left(1000), 0.0f) << "a paused device is fed silence";
    AudioListener::SetPause(false);
    Render(2399);
    EXPECT_TRUE(source->isPlaying());
    Render(1);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioMixerTest, PauseAndUnPauseOfOneSource) {
    auto a = Play(Clip(audiotest::LevelWav(0.1, 8192)));
    auto b = Play(Clip(audiotest::LevelWav(0.1, 4096)));
    Render(480);
    a->Pause();
    // Pausing a single source makes isPlaying false, unlike the global pause, under which it stays
    // true.
    EXPECT_FALSE(a->isPlaying());
    capture->samples.clear();
    Render(480);
    EXPECT_NEAR(capture->left(10), 0.125f, 1e-5f) << "only b sounds";
    EXPECT_NEAR(a->time(), 0.01f, 1e-5f);
    a->UnPause();
    Render(480);
    // The 480 frames spent paused do not count: a has played two blocks of 0.01 s, b all three.
    EXPECT_NEAR(a->time(), 0.02f, 1e-5f);
    EXPECT_NEAR(b->time(), 0.03f, 1e-5f);
}

TEST_F(AudioMixerTest, WithoutAListenerTheMixIsSilentButTheSourcesMoveOn) {
    auto source = Play(Clip(audiotest::LevelWav(0.1, 8192)));
    listener->SetEnabled(false);
    Render(480);
    EXPECT_EQ(capture->left(100), 0.0f);
    EXPECT_NEAR(source->time(), 0.01f, 1e-5f);
    listener->SetEnabled(true);
    capture->samples.clear();
    Render(10);
    EXPECT_NEAR(capture->left(5), 0.25f, 1e-5f);
}

TEST_F(AudioMixerTest, DisabledSourcesAndDestroyedClipsStop) {
    // A full second, so no source here can stop merely by reaching its clip's end.
    auto clip = Clip(audiotest::LevelWav(1.0, 8192));
    auto a = Play(clip);
    auto b = Play(clip);
    a->SetEnabled(false);
    EXPECT_FALSE(a->isPlaying());
    a->SetEnabled(true);
    a->Play();
    EXPECT_TRUE(a->isPlaying());
    clip->Destroy();  // its bundle was unloaded with its objects
    Render(10);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_FALSE(b->isPlaying());
    b->Play();
    EXPECT_FALSE(b->isPlaying()) << "nothing left to play";

    object->SetActive(false);
    auto c = object->AddComponent<AudioSource>();
    c->SetClip(Clip(audiotest::LevelWav(1.0, 1)));
    c->Play();
    EXPECT_FALSE(c->isPlaying());
    EXPECT_TRUE(log.ContainsText("cannot play")) << "playing on an inactive object is refused with a warning";
}

TEST_F(AudioMixerTest, WithTheNullOutputAClipPlaysForItsRealLengthOnTheSimulatedClock) {
    AudioSystem::SetOutput(nullptr);
    player.RunFrame();  // the first frame of a clock takes no time
    struct Case {
        const char* what;
        Bytes wav;
        // The length in frames rounded up, because a source ends within the frame that passes its
        // end: 2.01 s * 30 = 60.3, so 61.
        int frames;  // of 1/30 s
    };
    const Case cases[] = {
        {"1 s at 48 kHz", audiotest::LevelWav(1.0, 100), 30},
        {"1 s at 44.1 kHz stereo", audiotest::LevelWav(1.0, 100, 44100, 2), 30},
        {"0.5 s at 16 kHz", audiotest::LevelWav(0.5, 100, 16000), 15},
        {"2.01 s at 22.05 kHz", audiotest::LevelWav(2.01, 100, 22050), 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = Play(Clip(c.wav));
        int frames = 0;
        // The cap turns a source that never ends into a failed count instead of a hang.
        while (source->isPlaying() && frames < 1000) {
            player.RunFrame();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        Scene::DestroyImmediate(Ref<Component>(source));
    }
}

TEST_F(AudioMixerTest, AnOutputGetsExactlyTheClocksFramesFrameByFrame) {
    // 44 frames a second: 1090.9 output frames each; the fractions are carried, so a second
    // of frames is a second of samples, to the frame.
    Time::SetSimulatedStep(1.0 / 44.0);
    player.RunFrame();  // the clock's first frame takes no time
    capture->samples.clear();
    std::vector<std::size_t> perFrame;
    for (int i = 0; i < 44; ++i) {
        const std::size_t before = capture->frames();
        player.RunFrame();
        perFrame.push_back(capture->frames() - before);
    }
    // 44 frames of 1090 would be only 47960 samples; the carried fractions make 40 of them 1091,
    // which adds the missing 40.
    EXPECT_EQ(capture->frames(), 48000u);
    for (std::size_t n : perFrame) {
        EXPECT_GE(n, 1090u);
        EXPECT_LE(n, 1091u);
    }
}

TEST_F(AudioMixerTest, ADeviceThatRanLowIsToppedUpToItsTargetQueue) {
    // A device that plays 1600 frames between two frames.
    struct Device : AudioDeviceOutput {
        std::size_t queued = 0, written = 0;
        bool Open() override { return true; }
        void Close() override {}
        std::size_t QueuedFrames() const override { return queued; }
        void Write(const float*, std::size_t frames) override {
            queued += frames;
            written += frames;
        }
    };
    auto device = std::make_shared<Device>();
    AudioSystem::SetOutput(device);
    auto source = Play(Clip(audiotest::LevelWav(1.0, 100)));
    // A step of 1/30 s is 1600 frames, but the queue is empty, so the mixer writes up to the
    // target instead.
    AudioSystem::Advance(1.0 / 30.0);
    EXPECT_EQ(device->written, AudioDeviceOutput::TargetQueuedFrames) << "the first frame fills the queue";
    for (int i = 0; i < 10; ++i) {
        // The minimum keeps the unsigned count from wrapping below zero if fewer than 1600 frames
        // are queued.
        device->queued -= std::min<std::size_t>(device->queued, 1600);
        AudioSystem::Advance(1.0 / 30.0);
    }
    EXPECT_EQ(device->written, AudioDeviceOutput::TargetQueuedFrames + 10 * 1600u) << "then the clock's frames";
    device->queued = 0;  // a long stall drained it
    AudioSystem::Advance(1.0 / 30.0);
    EXPECT_EQ(device->queued, AudioDeviceOutput::TargetQueuedFrames);
    // Time follows the frames written, including the extra ones that filled the queue, so the
    // source runs ahead of the simulated clock by that much.
    EXPECT_NEAR(source->time(), static_cast<float>(device->written) / 48000.0f, 1e-4f) << "the sources move with what is mixed";
}

}  // namespace
}  // namespace engine
