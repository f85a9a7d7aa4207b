// The engine's mix on SDL's audio device, with SDL's "disk" driver: the device plays into a
// file in real time, so what the file holds is what a speaker would have played. The ring
// between the frame loop and the audio callback, the mixer's samples (volume, mute, the global
// pause) arriving on the device, and the fall-back to the null output when no device opens.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/platform/SdlAudioOutput.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "tests/engine/audio/TestWav.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

class SdlAudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.str() + "/device.raw";
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    void TearDown() override {
        AudioSystem::SetOutput(nullptr);
        AudioSystem::SetPause(false);
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }
    // Waits (on the device's real clock: it plays in real time) until at most frames frames
    // are queued; false after a minute (a bound that only stops a hang).
    static bool DrainedTo(const SdlAudioOutput& out, std::size_t frames) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (out.QueuedFrames() > frames && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return out.QueuedFrames() <= frames;
    }
    // Until it has taken all it was given, and the file has it.
    static bool Drained(const SdlAudioOutput& out) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        if (!DrainedTo(out, 0)) return false;
        // One more device buffer, so that the file has what the callback took.
        const auto taken = out.framesConsumed() + SdlAudioOutput::DeviceBufferFrames;
        while (out.framesConsumed() < taken && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return out.QueuedFrames() == 0;
    }
    // The stereo float frames the device played.
    std::vector<float> Played() const {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }
    static std::size_t FirstSound(const std::vector<float>& s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] != 0.0f) return i;
        return s.size();
    }

    testsupport::TempDir dir;
    std::string file;
};

TEST_F(SdlAudioOutputTest, WhatIsWrittenIsPlayedInOrderThenSilence) {
    SdlAudioOutput out;
    ASSERT_TRUE(out.Open()) << out.error();
    EXPECT_EQ(out.driver(), "disk");
    std::vector<float> ramp(3000 * 2);
    for (std::size_t i = 0; i < 3000; ++i) {
        ramp[i * 2] = static_cast<float>(i + 1) / 4096.0f;
        ramp[i * 2 + 1] = -static_cast<float>(i + 1) / 4096.0f;
    }
    out.Write(ramp.data(), 1000);
    out.Write(ramp.data() + 2000, 2000);
    ASSERT_TRUE(Drained(out));
    out.Close();

    const std::vector<float> played = Played();
    const std::size_t start = FirstSound(played);
    ASSERT_LE(start + ramp.size(), played.size()) << "the device did not play it all";
    EXPECT_EQ(start % 2, 0u) << "left and right stay in their channels";
    for (std::size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(played[start + i], ramp[i]) << "sample " << i;
    for (std::size_t i = start + ramp.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0.0f);
    EXPECT_GT(out.framesStarved(), 0) << "the device went on with silence";
    EXPECT_EQ(out.framesDropped(), 0);
}

TEST_F(SdlAudioOutputTest, TheRingDropsWhatItHasNoRoomFor) {
    SdlAudioOutput out;  // not opened: nothing takes from the ring
    std::vector<float> block(SdlAudioOutput::CapacityFrames * 2, 0.25f);
    out.Write(block.data(), 1000);
    out.Write(block.data(), SdlAudioOutput::CapacityFrames);
    EXPECT_EQ(out.QueuedFrames(), SdlAudioOutput::CapacityFrames);
    EXPECT_EQ(out.framesDropped(), 1000);
}

TEST_F(SdlAudioOutputTest, TheMixerSamplesArriveOnTheDeviceWithVolumeMuteAndPause) {
    Time::Reset();
    Time::UseSimulatedClock(1.0 / 30.0);
    auto device = SdlAudioOutput::Install();
    ASSERT_TRUE(device) << "the disk device did not open";
    ASSERT_EQ(&AudioSystem::output(), device.get());
    {
        Scene scene;
        Player player(scene);
        auto object = scene.CreateObject("Audio");
        object->AddComponent<AudioListener>();
        auto source = object->AddComponent<AudioSource>();
        // A constant level of 16384 / 32768: each sample is 0.5 before the volume.
        source->SetClip(AudioClip::Decode(audiotest::LevelWav(1.0, 16384), "level.wav"));
        source->SetVolume(0.5f);
        source->Play();
        // The simulated clock runs frames faster than the device plays; each frame waits
        // for the device to come down to its target queue, as real time would.
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                player.RunFrame();
                ASSERT_TRUE(DrainedTo(*device, AudioDeviceOutput::TargetQueuedFrames));
            }
        };
        frames(3);
        source->SetMute(true);
        frames(3);
        source->SetMute(false);
        AudioSystem::SetPause(true);
        frames(3);
        AudioSystem::SetPause(false);
        frames(3);
        EXPECT_EQ(device->framesDropped(), 0);
        ASSERT_TRUE(Drained(*device));
        scene.Clear();
    }
    device->Close();
    Time::Reset();

    const std::vector<float> played = Played();
    const std::size_t start = FirstSound(played);
    ASSERT_LT(start, played.size()) << "no mixed sample arrived";
    // Every sample is the level times the volume, or silence: muted and paused frames are
    // silent, then the clip goes on where it was held. The audio system writes a frame's worth
    // (1600 frames) each frame, and tops the device up to its target queue when it runs low.
    std::vector<std::size_t> runs;  // lengths in frames: loud, quiet, loud, ...
    bool loud = true;
    std::size_t run = 0;
    for (std::size_t i = start; i < played.size(); ++i) {
        if (played[i] != 0.0f) {
            ASSERT_FLOAT_EQ(played[i], 0.25f) << "level 0.5 at volume 0.5, sample " << i;
        }
        if ((played[i] != 0.0f) != loud) {
            runs.push_back(run / 2);
            run = 0;
            loud = !loud;
        }
        ++run;
    }
    runs.push_back(run / 2);
    std::string shape;
    for (std::size_t r : runs) shape += std::to_string(r) + " ";
    ASSERT_GE(runs.size(), 3u) << shape;
    // The first frame has no time yet; the second tops the empty device up to its target.
    EXPECT_GE(runs[0], AudioDeviceOutput::TargetQueuedFrames + 1600u);
    EXPECT_GE(runs[1], 6 * 1600u);
    EXPECT_GE(runs[2], 3 * 1600u);
    EXPECT_LE(runs.size(), 4u) << "one trailing silence at most";
}

TEST_F(SdlAudioOutputTest, AFrameLoopAheadOfTheDeviceWaitsForItInsteadOfSkipping) {
    Time::Reset();
    Time::UseSimulatedClock(1.0 / 30.0);
    auto device = SdlAudioOutput::Install();
    ASSERT_TRUE(device);
    {
        Scene scene;
        Player player(scene);
        auto object = scene.CreateObject("Audio");
        object->AddComponent<AudioListener>();
        auto source = object->AddComponent<AudioSource>();
        source->SetClip(AudioClip::Decode(audiotest::LevelWav(2.0, 16384), "level.wav"));
        source->Play();
        // A second of simulated frames at once: far more than the device has played.
        player.RunFrames(30);
        EXPECT_LE(device->QueuedFrames(), AudioDeviceOutput::MaxQueuedFrames);
        EXPECT_EQ(device->framesDropped(), 0) << "nothing is skipped";
        EXPECT_LT(source->time(), 0.5f) << "the clip moved on only by what was queued for the device";
        EXPECT_TRUE(source->isPlaying());
        scene.Clear();
    }
    device->Close();
    Time::Reset();
}

TEST_F(SdlAudioOutputTest, WithoutASoundDeviceTheNullOutputStaysAndOneLineSaysWhy) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    LogCapture log;
    EXPECT_EQ(SdlAudioOutput::Install(), nullptr);
    EXPECT_FALSE(AudioSystem::output().WantsSamples()) << "the null output plays on";
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Warning);
    EXPECT_NE(log.Lines()[0].text.find("no sound device"), std::string::npos) << log.Lines()[0].text;
}


TEST_F(SdlAudioOutputTest, ALSAsOwnErrorLinesStayOffStandardErrorWhenNoDeviceOpens) {
    // SDL's ALSA driver with a configuration that knows no device (as on a machine without a
    // sound card): ALSA would write its "ALSA lib ..." lines to standard error.
    const std::string config = dir.str() + "/asound.conf";
    testsupport::WriteFile(config, "# no cards\n");
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    LogCapture log;
    testing::internal::CaptureStderr();
    const std::shared_ptr<SdlAudioOutput> device = SdlAudioOutput::Install();
    const std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("ALSA_CONFIG_PATH");
    if (device) GTEST_SKIP() << "an ALSA device opened here: " << device->driver();
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("Sound: no sound device"), std::string::npos) << log.Lines()[0].text;
}

}  // namespace
}  // namespace engine
