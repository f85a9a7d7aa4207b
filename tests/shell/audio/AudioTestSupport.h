#pragma once
// The audio manager on the start-up object of a resource-test app package: a bundle of real
// clips (WAV made here, the demo's MP3 prompt) listed in the catalogue, the Scheduler and the
// manager attached in the start-up order, frames on the simulated clock with the null output.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/BundleWriter.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "shell/audio/AudioManager.h"
#include "tests/engine/audio/TestWav.h"
#include "tests/shell/res/ResTestSupport.h"

namespace audiotest {

// A host completion callback that counts its calls, compared by method and target.
struct Ended {
    int calls = 0;
    void OnEnded() { ++calls; }
    Framework::AudioPlayer::Callback cb() { return Framework::AudioPlayer::Callback::Bind<&Ended::OnEnded>(this); }
};

class AudioFixture : public restest::ResFixture {
protected:
    // Half a second, two seconds, one second for the music, the demo's prompt, and a clip that
    // is not audio.
    static constexpr const char* Short = "Assets/Audio/short.wav";
    static constexpr const char* Long = "Assets/Audio/long.wav";
    static constexpr const char* Music = "Assets/Audio/music.wav";
    static constexpr const char* Prompt = "Assets/Audio/prompt.mp3";
    static constexpr const char* Broken = "Assets/Audio/broken.mp3";

    void SetUp() override {
        restest::ResFixture::SetUp();
        engine::AudioSystem::SetOutput(nullptr);
        engine::BundleWriter w;
        auto add = [&](const char* path, engine::Bytes bytes) {
            w.Add(path, std::move(bytes));
            paths->AddBundleName(path, "sounds.ab");
        };
        add(Short, LevelWav(0.5, 3000, 22050));
        add(Long, LevelWav(2.0, 3000, 44100, 2));
        add(Music, Wav16(Sine(1.0, 220, 0.3, 48000, 2), 48000, 2));
        add(Prompt, ReadFile(DemoAudio("m-count-0001.mp3")));
        add(Broken, engine::ToBytes("ID3 but nothing that decodes"));
        w.Write(BundlePath("sounds.ab"));
        audio = starter->AddComponent<Framework::AudioManager>();
        ASSERT_TRUE(audio);
    }
    void TearDown() override {
        if (audio) audio->Clear();
        engine::AudioListener::SetPause(false);
        // Loads that a stopped player left behind finish on their own.
        FramesUntil([] { return Framework::ResLoader::listResLoader().empty(); });
        restest::ResFixture::TearDown();
    }

    // Frames until done() (at most max); the number run, or -1.
    int FramesTill(const std::function<bool()>& done, int max = 600) {
        for (int i = 0; i < max; ++i) {
            if (done()) return i;
            Frame();
        }
        return done() ? max : -1;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    static bool Sounding(const Framework::AudioManager::PlayerPtr& p) {
        return p && p->audioSource() && p->audioSource()->isPlaying();
    }

    engine::Ref<Framework::AudioManager> audio;
};

}  // namespace audiotest
