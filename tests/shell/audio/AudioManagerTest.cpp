// The audio manager with real clips from a real bundle, on the simulated clock with the null
// output: pools and their limit, callbacks once, clips that end after their real length, the
// music channel, stopping by path, enables, volumes, mute, pause, and clips that do not load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "tests/support/TestServer.h"
#include "tests/shell/audio/AudioTestSupport.h"

namespace audiotest {
namespace {

using Framework::AudioManager;
using Framework::TovikResource;

class AudioManagerTest : public AudioFixture {};

TEST_F(AudioManagerTest, SetsItselfUpOnTheStartUpObject) {
    EXPECT_EQ(AudioManager::instance.Get(), audio.Get());
    EXPECT_TRUE(starter->GetComponent<engine::AudioListener>()) << "the engine's listener is added";
    EXPECT_FALSE(audio->isPause());
    EXPECT_FLOAT_EQ(audio->bgmVolume(), 0.5f);
    EXPECT_FLOAT_EQ(audio->soundVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio->warnVolume(), 1.0f);
    EXPECT_FALSE(audio->mute());
    ASSERT_TRUE(audio->bgm());
    EXPECT_TRUE(audio->bgm()->audioSource()->loop());
    EXPECT_FLOAT_EQ(audio->bgm()->audioSource()->volume(), 0.5f);
    EXPECT_EQ(audio->soundPool().maxCount(), 20);
    EXPECT_EQ(audio->warnPool().maxCount(), 20);
    // The count of one means the manager registers a single frame callback for all its channels.
    EXPECT_EQ(scheduler->frameCounters().size(), 1u) << "the tick is registered every frame";

    // A second manager on the same object is reported in the log and does not take over the
    // instance.
    auto second = starter->AddComponent<AudioManager>();
    EXPECT_TRUE(log.ContainsText("This is a singleton, type is Framework.AudioManager."));
    EXPECT_EQ(AudioManager::instance.Get(), audio.Get());
}

TEST_F(AudioManagerTest, TwentySoundsPlayAndTheTwentyFirstIsRefusedWithItsCallbackAtOnce) {
    restest::Requester r;  // an already loaded clip, for PlayLocalSound below
    manager()->Load(Music, restest::Local, r.cb(), restest::Sync);
    ASSERT_TRUE(r.called());
    // Entries 0 to 19 are for the accepted sounds, 20 for the refused one and 21 for the one
    // played at the end. The vector has its full size from the start, so its elements do not move
    // while callbacks are held.
    std::vector<Ended> ended(22);
    // The returned index is the sound's position in the playing list, so it runs from 0 to 19.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(audio->PlaySound(Long, ended[i].cb(), false), i);
    EXPECT_EQ(audio->PlaySound(Long, ended[20].cb(), false), -1);
    EXPECT_EQ(ended[20].calls, 1) << "called before PlaySound returned";
    EXPECT_FALSE(audio->PlaySound(Short, false)) << "the plain form returns none";
    EXPECT_FALSE(audio->PlayLocalSound(r.got[0]->GetAsset<engine::AudioClip>())) << "nor an already loaded clip";
    EXPECT_TRUE(audio->PlayWarn(Short, false)) << "the warn pool is separate";

    // Clips load over some frames, so wait until the last player sounds before checking the
    // others.
    ASSERT_GE(FramesTill([&] { return Sounding(audio->playingSounds()[19]); }), 0);
    for (const auto& p : audio->playingSounds()) EXPECT_TRUE(Sounding(p));
    // One second, half the length of the clips: late enough to catch a repeated refusal callback,
    // too early for a normal end.
    Frames(30);
    EXPECT_EQ(ended[20].calls, 1) << "never again";
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ended[i].calls, 0) << "still playing";
    // The two-second clips end together; every callback once, every player back in the pool.
    ASSERT_GE(FramesTill([&] { return audio->playingSounds().empty(); }, 60), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ended[i].calls, 1);
    EXPECT_EQ(audio->soundPool().inUseCount(), 0u);
    EXPECT_EQ(audio->soundPool().freeCount(), 20u);
    // The list is empty again, so the index starts over at 0.
    EXPECT_EQ(audio->PlaySound(Short, ended[21].cb(), false), 0) << "room again";
}

TEST_F(AudioManagerTest, AClipEndsAfterItsRealLengthAndItsCallbacksRunOnce) {
    Ended a, b;
    ASSERT_EQ(audio->PlaySound(Short, a.cb(), false), 0);
    // A copy of the list entry, so the player can still be asked after it has left the list.
    auto p0 = audio->playingSounds()[0];
    p0->AddListener(a.cb());  // the same callback again: once
    p0->AddListener(b.cb());
    // Loading time is waited out on its own here, so the count further down covers the sound
    // alone.
    const int loading = FramesTill([&] { return Sounding(p0); });
    ASSERT_GE(loading, 0);
    ASSERT_TRUE(TovikResource::Find(Short));
    EXPECT_EQ(TovikResource::Find(Short)->referenceCount(), 1) << "the player holds the clip's handle";
    // Half a second at 30 frames a second: 15 frames of sound (14 when the clip came in at the
    // start of a frame whose time the mixer then counted); the callbacks in the frame it ended.
    const int sounding = FramesTill([&] { return !Sounding(p0); }, 60);
    EXPECT_GE(sounding, 14);
    EXPECT_LE(sounding, 15);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_TRUE(audio->playingSounds().empty());
    // The resource is still found after the clip has ended; only the player's count on it is gone.
    EXPECT_EQ(TovikResource::Find(Short)->referenceCount(), 0) << "given back";
    Frames(30);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
}

TEST_F(AudioManagerTest, ALoopingSoundNeverEndsByItself) {
    Ended e;
    audio->PlayWarn(Short, e.cb(), true);
    // 100 frames are over three seconds, more than six rounds of the half-second clip.
    Frames(100);
    EXPECT_EQ(e.calls, 0);
    EXPECT_EQ(audio->playingWarns().size(), 1u);
    // Naming the callback removes it first. With no listener left the warn stops, and nobody is
    // there to be called.
    audio->StopWarn(Short, e.cb());
    // A stopped player leaves the playing list on the next tick, not in the stop call.
    Frames(1);
    EXPECT_EQ(e.calls, 0) << "a removed callback is not called";
    EXPECT_TRUE(audio->playingWarns().empty());
}

TEST_F(AudioManagerTest, TheMusicPlaysOnceAndRestartsOnlyWhenAsked) {
    // The music channel keeps one source for all its clips, so this handle stays good through the
    // whole test.
    auto source = audio->bgm()->audioSource();
    audio->PlayBGM(Music);
    ASSERT_GE(FramesTill([&] { return source->isPlaying(); }), 0);
    // Ten frames are a third of a second, hence the bound of 0.3 below.
    Frames(10);
    const float at = source->time();
    EXPECT_GT(at, 0.3f);
    audio->PlayBGM(Music);
    // No frame runs between the two readings, so any difference would mean a restart.
    EXPECT_FLOAT_EQ(source->time(), at) << "the same path again is not restarted";
    // With the ten frames before, this makes about 1.33 seconds, past the end of the one-second
    // clip.
    Frames(30);
    EXPECT_TRUE(source->isPlaying()) << "the music loops past its one second";

    audio->SetBGMEnalbe(false);
    EXPECT_FALSE(source->isPlaying());
    audio->SetBGMEnalbe(true);
    EXPECT_TRUE(source->isPlaying());
    // Checked before the next frame, so the position shows where the music began and not how far
    // it has come.
    EXPECT_FLOAT_EQ(source->time(), 0.0f) << "enabling again starts from the beginning";

    audio->StopBGM(Short);
    EXPECT_TRUE(source->isPlaying()) << "another path does not stop it";
    audio->StopBGM(Music);
    EXPECT_FALSE(source->isPlaying());
    // The stop also empties the path, and the PlayBGM that follows starts the same clip again
    // instead of ignoring it as a repeat.
    EXPECT_EQ(audio->bgm()->GetAudioPath(), "");
    audio->PlayBGM(Music);
    EXPECT_TRUE(source->isPlaying()) << "after a stop it starts again (its handle answers at once)";

    audio->SetBGMEnalbe(false);
    audio->PlayBGM(Long);
    Frames(3);
    EXPECT_FALSE(source->isPlaying()) << "a disabled channel loads but does not sound";
    // No second PlayBGM is needed: the channel remembers the clip loaded while it was disabled and
    // starts it now.
    audio->SetBGMEnalbe(true);
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioManagerTest, StoppingByPathSparesSoundsThatHaveCallbacks) {
    Ended e;
    audio->PlaySound(Long, e.cb(), false);
    // Same clip as the sound before it but without a listener, which is the only difference the
    // plain stop goes by. It sits at index 1, the one with the callback at index 0.
    auto plain = audio->PlaySound(Long, false);
    Frames(2);
    audio->StopSound(Long);
    EXPECT_FALSE(plain->IsPlaying()) << "a sound without callbacks stops";
    EXPECT_TRUE(audio->playingSounds()[0]->IsPlaying()) << "a listener keeps its clip alive";
    audio->StopSound(Long, e.cb());
    // No frame has run since the stop, so the stopped player is still at index 0 and can be
    // checked there.
    EXPECT_FALSE(audio->playingSounds()[0]->IsPlaying());
    Frames(1);
    EXPECT_EQ(e.calls, 0) << "the removed callback is not called";
    EXPECT_TRUE(audio->playingSounds().empty());
}

TEST_F(AudioManagerTest, DisablingTheSoundsEndsThemAndLaterSoundsPlay) {
    Ended a, b;
    audio->PlaySound(Long, a.cb(), false);
    audio->PlaySound(Long, b.cb(), true);
    Frames(2);
    // Disabling counts as an end, so callbacks do run, unlike a stop that names its callback or a
    // Clear. The sources stop at once and the callbacks follow in the next frame.
    audio->SetSoundEnable(false);
    for (const auto& p : audio->playingSounds()) EXPECT_FALSE(p->IsPlaying());
    Frames(1);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1) << "even the looping one";
    EXPECT_EQ(audio->soundPool().inUseCount(), 0u);
    // The channel was not enabled again: disabling reaches the sounds playing at that time and not
    // those handed out later.
    auto later = audio->PlaySound(Short, false);
    ASSERT_GE(FramesTill([&] { return Sounding(later); }), 0) << "every hand-out enables its player";
}

TEST_F(AudioManagerTest, VolumesPerChannelAndPerPlayer) {
    auto first = audio->PlaySound(Long, false);
    auto second = audio->PlaySound(Long, false);
    auto warn = audio->PlayWarn(Long, false);
    // The volumes are checked without running a frame, so they must reach the sources at once,
    // whether or not the clips have loaded.
    audio->SetSoundVolume(0.5f);
    EXPECT_FLOAT_EQ(first->audioSource()->volume(), 0.5f);
    EXPECT_FLOAT_EQ(second->audioSource()->volume(), 0.5f);
    EXPECT_FLOAT_EQ(warn->audioSource()->volume(), 1.0f) << "another channel";
    // The index is the position in the playing list, so 0 is the first sound and the second keeps
    // the channel's value.
    audio->SetSingleSoundVolume(0, 0.1f);
    EXPECT_FLOAT_EQ(first->audioSource()->volume(), 0.1f);
    EXPECT_FLOAT_EQ(second->audioSource()->volume(), 0.5f);
    EXPECT_FLOAT_EQ(audio->soundVolume(), 0.5f) << "the channel value is unchanged";
    audio->RevertSingleSoundVolume(0);
    EXPECT_FLOAT_EQ(first->audioSource()->volume(), 0.5f);
    // With two sounds playing, 2 is the first index past the end. Indices out of range are
    // ignored, below zero as well as above, for sounds and for warns.
    for (int bad : {-1, 2, 100}) {
        audio->SetSingleSoundVolume(bad, 0.9f);
        audio->RevertSingleWarnVolume(bad);
    }
    EXPECT_FLOAT_EQ(second->audioSource()->volume(), 0.5f);
    audio->SetWarnVolume(0.25f);
    // A single volume set after the channel volume wins until it is reverted, and reverting takes
    // the channel's current 0.25, not the initial 1.
    audio->SetSingleWarnVolume(0, 0.75f);
    EXPECT_FLOAT_EQ(warn->audioSource()->volume(), 0.75f);
    audio->RevertSingleWarnVolume(0);
    EXPECT_FLOAT_EQ(warn->audioSource()->volume(), 0.25f);
    audio->SetBGMVolume(0.2f);
    EXPECT_FLOAT_EQ(audio->bgm()->audioSource()->volume(), 0.2f);
    auto third = audio->PlaySound(Short, false);
    EXPECT_FLOAT_EQ(third->audioSource()->volume(), 0.5f) << "a new sound gets the channel volume";
}

TEST_F(AudioManagerTest, MuteAppliesToEveryChannelAndLaterSounds) {
    audio->PlayBGM(Music);
    auto sound = audio->PlaySound(Long, false);
    auto warn = audio->PlayWarn(Long, false);
    audio->SetMute(true);
    EXPECT_TRUE(audio->bgm()->audioSource()->mute());
    EXPECT_TRUE(sound->audioSource()->mute());
    EXPECT_TRUE(warn->audioSource()->mute());
    auto later = audio->PlaySound(Short, false);
    EXPECT_TRUE(later->audioSource()->mute()) << "a sound started later starts muted";
    // Unmuting one source behind the manager's back makes a repeated SetMute(true) visible: had it
    // been applied again, this source would be muted once more.
    sound->audioSource()->SetMute(false);
    audio->SetMute(true);
    EXPECT_FALSE(sound->audioSource()->mute()) << "the same value again does nothing";
    // A real change of value reaches every channel again, including the sound that was started
    // while muted.
    audio->SetMute(false);
    EXPECT_FALSE(later->audioSource()->mute());
    EXPECT_FALSE(audio->bgm()->audioSource()->mute());
}

TEST_F(AudioManagerTest, PauseHoldsEveryClipUntilItIsLifted) {
    Ended e;
    audio->PlaySound(Short, e.cb(), false);
    auto p0 = audio->playingSounds()[0];
    // The clip must sound before it is paused; otherwise the frames below would only measure
    // loading.
    ASSERT_GE(FramesTill([&] { return Sounding(p0); }), 0);
    Frames(5);
    const float at = p0->audioSource()->time();
    audio->SetIsPause(true);
    EXPECT_TRUE(engine::AudioListener::pause());
    // Two seconds, four times the clip's length, so a clip that ran on under the pause would have
    // ended.
    Frames(60);
    EXPECT_FLOAT_EQ(p0->audioSource()->time(), at);
    EXPECT_EQ(e.calls, 0) << "a paused clip has not ended";
    audio->SetIsPause(false);
    EXPECT_FALSE(engine::AudioListener::pause());
    // About 10 of the clip's 15 frames are left. The lower bound of 5 shows that it plays on from
    // where it was held and does not end as soon as the pause is lifted.
    ASSERT_GE(FramesTill([&] { return e.calls == 1; }, 30), 5);
}

TEST_F(AudioManagerTest, ClearStopsEverythingWithoutCallbacks) {
    Ended a, b;
    audio->PlayBGM(Music);
    // Both clips loop, so only Clear can end them.
    audio->PlaySound(Long, a.cb(), true);
    audio->PlayWarn(Long, b.cb(), true);
    Frames(3);
    audio->Clear();
    EXPECT_FALSE(audio->bgm()->IsPlaying());
    // Checked before any frame runs: Clear empties the lists and pools itself and does not leave
    // it to the next tick, as the stops by path do.
    EXPECT_TRUE(audio->playingSounds().empty());
    EXPECT_TRUE(audio->playingWarns().empty());
    EXPECT_EQ(audio->soundPool().inUseCount() + audio->warnPool().inUseCount(), 0u);
    Frames(3);
    EXPECT_EQ(a.calls + b.calls, 0);
    // The sound and the warn each used this clip, so both must have let go of it for the count to
    // reach 0.
    EXPECT_EQ(TovikResource::Find(Long)->referenceCount(), 0) << "every handle given back";
}

TEST_F(AudioManagerTest, AClipThatDoesNotLoadEndsItsPlayerWithTheCallbackOnce) {
    struct Case {
        const char* path;
        std::string error;
    };
    // Two stages of failure: the first path is found but yields no asset, the second belongs to no
    // bundle at all.
    const Case cases[] = {
        {Broken, "Resource asset is null: " + std::string(Broken)},
        {"Assets/Audio/missing.mp3", "can not find bundle name, url: Assets/Audio/missing.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Ended e;
        // The sound is accepted with an index, because the failure is known only later and arrives
        // through the callback. The second case gets index 0 as well, so the player of the first
        // has left the list by then.
        ASSERT_EQ(audio->PlaySound(c.path, e.cb(), false), 0);
        ASSERT_GE(FramesTill([&] { return e.calls > 0; }, 30), 0);
        Frames(5);
        EXPECT_EQ(e.calls, 1);
        // The failed resource can still be looked up and keeps its error text. An empty string
        // stands in for no error, so the comparison fails cleanly then.
        ASSERT_TRUE(TovikResource::Find(c.path));
        EXPECT_EQ(TovikResource::Find(c.path)->error.value_or(""), c.error) << "the error names the file";
        EXPECT_TRUE(audio->playingSounds().empty());
    }
    EXPECT_TRUE(log.ContainsText(Broken)) << "the decoder's warning names the clip";
}

TEST_F(AudioManagerTest, LocalClipsAndClipsFromAUrl) {
    // An already loaded clip: never loops.
    restest::Requester r;
    // A synchronous load, so the callback has run by the next line and the clip is there without
    // running a frame.
    manager()->Load(Short, restest::Local, r.cb(), restest::Sync);
    ASSERT_TRUE(r.called());
    auto clip = r.got[0]->GetAsset<engine::AudioClip>();
    auto local = audio->PlayLocalSound(clip);
    ASSERT_TRUE(local);
    EXPECT_TRUE(Sounding(local)) << "plays at once";
    EXPECT_FALSE(local->audioSource()->loop());
    // A null clip gives no player, just like a full pool.
    EXPECT_FALSE(audio->PlayLocalSound(nullptr));

    // The demo's MP3 prompt served at a ".wav" address: decoded by its content, played for
    // its real length, its callback once.
    const std::string www = dir + "/www";
    std::filesystem::create_directories(www);
    {
        // The inner block closes the stream, so the file is complete before the server starts to
        // hand it out.
        std::ofstream out(www + "/prompt.wav", std::ios::binary);
        engine::Bytes mp3 = ReadFile(DemoAudio("m-count-0001.mp3"));
        out.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
    }
    testsupport::TestServer server(www);
    // Loopback answers take real time: small frames while it downloads, then 1/30 s frames.
    engine::Time::SetSimulatedStep(1e-4);
    Ended e;
    // The index comes back before the download has finished; the clip reaches the player later.
    ASSERT_EQ(audio->PlayWWWWarn(server.Url("/prompt.wav"), e.cb(), false), 0);
    auto p0 = audio->playingWarns()[0];
    ASSERT_TRUE(FramesYieldingUntil([&] { return Sounding(p0); }));
    engine::Time::SetSimulatedStep(1.0 / 30.0);
    const float length = p0->audioSource()->clip()->length();
    // The length comes from the decoded clip. A bound above one second guards against a decode
    // that gives only a scrap of sound, which the frame comparison below would accept.
    EXPECT_GT(length, 1.0f);
    const int frames = FramesTill([&] { return e.calls > 0; }, 300);
    // At 30 frames a second a clip of 1.2 seconds would take 36 frames. Two frames either way
    // allow for the frame in which it starts and the one in which its end is noticed.
    EXPECT_NEAR(frames, length * 30.0f, 2.0f);
    EXPECT_EQ(e.calls, 1);
}

}  // namespace
}  // namespace audiotest
