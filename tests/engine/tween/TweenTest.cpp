/*
 * Exercises the tween engine in C++ by counting frames. The fixture puts Tweens on a simulated
 * clock, and each test builds tweens, runs a fixed number of frames and compares values, callback
 * order and end frames. Player drives the tween pass, so nothing moves until Run is called, apart
 * from calls that act at once such as Kill, Complete and From. At the default 30 frames per second
 * 0.1 s is three frames, and most expected numbers follow from that. Callbacks capture locals by
 * reference, so a tween must not be run after its test body has returned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/tween/Tweens.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Player;
using engine::Scene;
using engine::Time;
using engine::Tweens;
using engine::Vector3;

// A running app on the simulated clock: the first frame (with no elapsed time) has run.
class TweenTest : public ::testing::Test {
protected:
    // The first frame is used up here, so the first frame a test runs already advances by a full
    // step and frame n after creation stands for n steps.
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        player = std::make_unique<Player>(scene);
        player->RunFrame();
    }
    // Tweens that still play may refer to locals of the finished test and to scene objects. They
    // are killed before the player and scene go, and the pass with zero time follows without
    // moving the clock.
    void TearDown() override {
        Tweens::KillAll();
        Tweens::Update(0, 0);
        player.reset();
        scene.Clear();
        Time::Reset();
    }
    void SetFrameRate(int fps) { player->SetTargetFrameRate(fps); }
    // Runs frames until f is true or limit frames have run; returns the frames run.
    int Frames() const { return Time::frameCount(); }
    void Run(int n) { player->RunFrames(n); }

    Scene scene;
    std::unique_ptr<Player> player;
    std::vector<std::string> trace;
};

TEST_F(TweenTest, ReachesItsEndExactlyInTheFrameItsDurationEnds) {
    struct Case {
        int fps;
        float duration;
        int frames;
    };
    // A tween ends in the first frame at or past its duration: 0.15 s at 30 fps is 4.5 frames, so
    // it ends in the fifth. A duration of zero still takes one frame instead of ending at the
    // call.
    const Case cases[] = {{30, 0.1f, 3}, {30, 1.0f, 30}, {60, 0.1f, 6}, {60, 0.05f, 3}, {60, 0.15f, 9}, {30, 0.15f, 5}, {30, 0.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("fps " + std::to_string(c.fps) + " duration " + std::to_string(c.duration));
        SetFrameRate(c.fps);
        std::vector<float> values;
        int completedAt = -1;
        const int begin = Frames();
        auto t = Tweens::To(2.0f, 7.0f, c.duration, [&](float v) { values.push_back(v); });
        t->SetEase(Ease::Linear).OnComplete([&] { completedAt = Frames() - begin; });
        // Stops one frame short to catch an early end; for the zero duration this runs no frame at
        // all, and the tween must still be active.
        Run(c.frames - 1);
        EXPECT_EQ(completedAt, -1);
        EXPECT_TRUE(t->IsActive());
        Run(1);
        EXPECT_EQ(completedAt, c.frames);
        ASSERT_EQ(values.size(), static_cast<size_t>(c.frames));
        EXPECT_EQ(values.back(), 7.0f);  // exact
        if (c.frames > 1) {
            // The first value is one frame along the line: 0.1 s at 30 fps gives 2 + 5 / 3, about
            // 3.667. The single-frame case is left out since it has no intermediate value.
            EXPECT_NEAR(values.front(), 2.0f + 5.0f / static_cast<float>(c.duration * c.fps), 1e-4f);
        }
        EXPECT_FALSE(t->IsActive());
        EXPECT_TRUE(t->IsComplete());
        Run(3);
        EXPECT_EQ(values.size(), static_cast<size_t>(c.frames));  // nothing after the end
    }
}

TEST_F(TweenTest, DefaultEasingIsOutQuad) {
    float last = 0;
    auto t = Tweens::To(0.0f, 1.0f, 0.2f, [&](float v) { last = v; });
    EXPECT_EQ(t->ease(), Ease::OutQuad);
    // Three of the six frames in 0.2 s, so the fraction is 0.5 and OutQuad gives 0.75, where
    // Linear would give 0.5.
    Run(3);  // half way
    EXPECT_NEAR(last, 0.75f, 1e-5f);
    t->SetEase(Ease::InQuad);
    Run(0);
    // Only a raw pointer is kept; the tween stays alive after the temporary handle is gone because
    // Tweens holds the ones that play.
    auto u = Tweens::To(0.0f, 1.0f, 0.2f, [&](float v) { last = v; }).get();
    u->SetEase([](float x) { return x * x * (3 - 2 * x); });
    Run(3);
    // The custom curve gives 0.25 * (3 - 1) = 0.5. The first tween still plays and writes the same
    // variable, reaching 1 in this very frame, so the result also depends on tweens being updated
    // in the order they were made.
    EXPECT_NEAR(last, 0.5f, 1e-5f);
}

TEST_F(TweenTest, ButtonPressScaleIsExactOnTheSimulatedClock) {
    SetFrameRate(60);
    auto button = scene.CreateObject("Button");
    auto& tr = button->transform();
    auto seq = Tweens::NewSequence();
    // The second scale has no explicit start: it takes over from the 1.1 that the first one
    // leaves. At 60 fps the parts last six and three frames, nine in all.
    seq->Append(Tweens::Scale(tr, Vector3::one() * 1.1f, 0.1f)).Append(Tweens::Scale(tr, Vector3::one(), 0.05f));
    int completedAt = -1;
    const int begin = Frames();
    seq->OnComplete([&] { completedAt = Frames() - begin; });
    Run(5);
    EXPECT_LT(tr.localScale().x, 1.1f);
    EXPECT_GT(tr.localScale().x, 1.0f);
    Run(1);  // 0.1 s
    // Exact equality at the joint: the first tween has to land on its end value even though the
    // second begins at the same moment.
    EXPECT_EQ(tr.localScale(), Vector3::one() * 1.1f);
    Run(1);
    EXPECT_LT(tr.localScale().x, 1.1f);
    EXPECT_GT(tr.localScale().x, 1.0f);
    EXPECT_EQ(completedAt, -1);
    Run(2);  // 0.15 s
    EXPECT_EQ(tr.localScale(), Vector3::one());
    EXPECT_EQ(completedAt, 9);
}

TEST_F(TweenTest, DelayHoldsThePlayBackAndTheStartValueIsReadWhenItBegins) {
    float value = 1.0f;
    std::vector<int> starts, updates;
    int completedAt = -1;
    const int begin = Frames();
    // The getter form reads its start value through a callback, so when that read happens matters;
    // the number form has its start fixed at creation.
    auto t = Tweens::To([&] { return value; }, [&](float v) { value = v; }, 5.0f, 0.1f);
    t->SetDelay(0.2f).SetEase(Ease::Linear);
    t->OnStart([&] { starts.push_back(Frames() - begin); });
    t->OnUpdate([&] { updates.push_back(Frames() - begin); });
    t->OnComplete([&] { completedAt = Frames() - begin; });
    Run(3);
    value = 2.0f;  // changed during the delay: the tween starts from here
    Run(2);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(updates.empty());
    Run(1);  // 0.2 s: play begins at the start value
    // The delay of 0.2 s is six frames. In the sixth the tween starts and updates once at fraction
    // zero, which leaves the value at 2.
    EXPECT_EQ(starts, std::vector<int>{6});
    EXPECT_EQ(updates, std::vector<int>{6});
    EXPECT_NEAR(value, 2.0f, 1e-4f);
    Run(1);
    // One third of the way from 2 to 5 is 3. Had the start been read at creation, it would be 1 +
    // 4 / 3, about 2.33.
    EXPECT_NEAR(value, 3.0f, 1e-4f);
    Run(2);
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(completedAt, 9);
    EXPECT_NEAR(t->Elapsed(), t->Duration(), 1e-5f);
}

TEST_F(TweenTest, RestartAndYoyoLoops) {
    std::vector<float> restart, yoyo;
    int restartDone = -1, yoyoDone = -1;
    const int begin = Frames();
    auto a = Tweens::To(0.0f, 3.0f, 0.1f, [&](float v) { restart.push_back(v); });
    a->SetEase(Ease::Linear).SetLoops(2, LoopType::Restart).OnComplete([&] { restartDone = Frames() - begin; });
    auto b = Tweens::To(0.0f, 3.0f, 0.1f, [&](float v) { yoyo.push_back(v); });
    b->SetEase(Ease::Linear).SetLoops(3, LoopType::Yoyo).OnComplete([&] { yoyoDone = Frames() - begin; });
    // By default the duration covers all loops; passing false gives the length of a single loop.
    EXPECT_FLOAT_EQ(a->Duration(), 0.2f);
    EXPECT_FLOAT_EQ(a->Duration(false), 0.1f);
    Run(9);
    // On a loop boundary Restart already shows the start of the new loop, so the third value is 0
    // and the end value 3 appears only in the last loop. Yoyo shows the turning point itself.
    const std::vector<float> wantRestart = {1, 2, 0, 1, 2, 3};
    const std::vector<float> wantYoyo = {1, 2, 3, 2, 1, 0, 1, 2, 3};
    ASSERT_EQ(restart.size(), wantRestart.size());
    for (size_t i = 0; i < restart.size(); ++i) EXPECT_NEAR(restart[i], wantRestart[i], 1e-4f) << i;
    ASSERT_EQ(yoyo.size(), wantYoyo.size());
    for (size_t i = 0; i < yoyo.size(); ++i) EXPECT_NEAR(yoyo[i], wantYoyo[i], 1e-4f) << i;
    EXPECT_EQ(restart.back(), 3.0f);
    EXPECT_EQ(yoyo.back(), 3.0f);
    EXPECT_EQ(restartDone, 6);
    EXPECT_EQ(yoyoDone, 9);
    EXPECT_EQ(b->CompletedLoops(), 3);
}

TEST_F(TweenTest, YoyoWithAnEvenCountEndsAtTheStartAndEasesBackMirrored) {
    std::vector<float> v;
    auto t = Tweens::To(0.0f, 1.0f, 0.1f, [&](float x) { v.push_back(x); });
    t->SetEase(Ease::InQuad).SetLoops(2, LoopType::Yoyo);
    Run(6);
    ASSERT_EQ(v.size(), 6u);
    // After one of three frames InQuad gives (1/3)^2 = 1/9.
    EXPECT_NEAR(v[0], 1.0f / 9.0f, 1e-4f);
    // The fifth frame is one third from the start on the way back, so it gives 1/9 again. Easing
    // the return as a fresh run from 1 to 0 would give 1 - (2/3)^2 = 5/9.
    EXPECT_NEAR(v[4], v[0], 1e-4f);  // the way back passes the same values
    EXPECT_EQ(v.back(), 0.0f);
    EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, InfiniteLoopsRunUntilKilled) {
    int updates = 0, completes = 0;
    float last = -1;
    auto t = Tweens::To(0.0f, 1.0f, 0.1f, [&](float x) {
        last = x;
        ++updates;
    });
    t->SetEase(Ease::Linear).SetLoops(-1).OnComplete([&] { ++completes; });
    // -1 stands for an endless tween, since there is no total to report.
    EXPECT_EQ(t->Duration(), -1.0f);
    Run(100);
    EXPECT_EQ(updates, 100);
    EXPECT_TRUE(t->IsActive());
    // Three frames make a loop, so 100 frames are 33 full loops and one frame of the next.
    EXPECT_EQ(t->CompletedLoops(), 33);
    // With no last loop to jump to, completing means the end of the current one: the value goes to
    // 1 and OnComplete runs, once.
    t->Kill(true);  // completes the loop it is in
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(last, 1.0f);
    EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, SequencePlaysEntriesAndCallbacksAtTheirTimes) {
    // Stamps each event with the frame counter less one. The helper that builds the expected
    // strings subtracts the same one, so the two agree and only the distance from the start frame
    // counts.
    auto event = [&](const std::string& what) { trace.push_back(std::to_string(Time::frameCount() - 1) + " " + what); };
    const int base = Frames();
    (void)base;
    auto seq = Tweens::NewSequence();
    auto a = Tweens::To(0.0f, 1.0f, 0.1f, [](float) {});
    a->OnComplete([&] { event("a done"); });
    auto b = Tweens::To(0.0f, 1.0f, 0.1f, [](float) {});
    b->OnStart([&] { event("b start"); }).OnComplete([&] { event("b done"); });
    auto c = Tweens::To(0.0f, 1.0f, 0.05f, [](float) {});
    c->OnStart([&] { event("c start"); }).OnComplete([&] { event("c done"); });
    // Append puts an entry at the current end, Join at the start of the entry appended last, and
    // InsertCallback at an absolute time. Here a runs from 0 to 0.1, b from 0.1 to 0.2, c from 0.1
    // to 0.15, and the interval takes the total to 0.3.
    seq->Append(a)
        .AppendCallback([&] { event("after a"); })
        .Append(b)
        .Join(c)
        .InsertCallback(0.05f, [&] { event("at 0.05"); })
        .AppendInterval(0.1f)
        .AppendCallback([&] { event("end"); });
    seq->OnComplete([&] { event("seq done"); });
    EXPECT_TRUE(a->IsNested());
    EXPECT_FLOAT_EQ(seq->Duration(), 0.3f);
    // A tween in a sequence cannot be played on its own any more.
    EXPECT_THROW(a->SetDelay(1), engine::InvalidOperationError);
    EXPECT_THROW(Tweens::NewSequence()->Append(a), engine::InvalidOperationError);
    Time::SetTimeScale(1);
    const int start = Time::frameCount();
    Run(12);
    auto at = [&](int frame, const char* what) { return std::to_string(start + frame - 1) + " " + what; };
    // Times between frames fall to the next one: 0.05 s is 1.5 frames and shows in frame 2, 0.15 s
    // is 4.5 and shows in frame 5. In frame 3 several events share a time, and there the order in
    // which the entries were added decides.
    const std::vector<std::string> want = {
        at(2, "at 0.05"), at(3, "a done"), at(3, "after a"), at(3, "b start"), at(3, "c start"), at(5, "c done"),
        at(6, "b done"), at(9, "end"), at(9, "seq done"),
    };
    EXPECT_EQ(trace, want);
    // Covers more than seq: the empty sequence from the failed Append above must not be left
    // playing either.
    EXPECT_EQ(Tweens::PlayingCount(), 0);
}

TEST_F(TweenTest, LaterEntriesWinAndRestartLoopsRewindTheSequence) {
    float x = 0, y = 0;
    auto seq = Tweens::NewSequence();
    seq->Append(Tweens::To(0.0f, 10.0f, 0.1f, [&](float v) { x = v; }))
        .Append(Tweens::To(0.0f, 5.0f, 0.1f, [&](float v) { y = v; }))
        .SetLoops(2, LoopType::Restart);
    Run(5);
    EXPECT_EQ(x, 10.0f);
    // Frame five is two thirds into the second tween; OutQuad gives 8/9 there, so y is about 4.44.
    EXPECT_GT(y, 2.5f);
    Run(1);  // the second loop begins: y goes back to its start
    EXPECT_EQ(y, 0.0f);
    // Both tweens must be rewound, including y, whose turn in the new loop has not come yet.
    // Otherwise y would keep 5 until its entry starts again.
    EXPECT_NEAR(x, 0.0f, 1e-4f);
    Run(1);
    EXPECT_GT(x, 0.0f);
    EXPECT_LT(x, 10.0f);
    Run(5);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 5.0f);
    EXPECT_FALSE(seq->IsActive());
}

TEST_F(TweenTest, YoyoSequenceRunsItsTweensAndCallbacksBackward) {
    std::vector<float> v;
    std::vector<std::string> calls;
    auto seq = Tweens::NewSequence();
    const int begin = Frames();
    auto mark = [&](const char* what) { calls.push_back(std::to_string(Frames() - begin) + " " + what); };
    // SetEase returns a reference for chaining, while Append takes a shared pointer, so
    // shared_from_this gets the owning handle back. The temporary that owns the tween lives until
    // the end of the whole statement.
    seq->Append(Tweens::To(0.0f, 3.0f, 0.1f, [&](float x) { v.push_back(x); })->SetEase(Ease::Linear).shared_from_this())
        .AppendCallback([&] { mark("end"); })
        .InsertCallback(0.05f, [&] { mark("middle"); })
        .SetLoops(2, LoopType::Yoyo);
    seq->OnComplete([&] { mark("done"); });
    Run(6);
    ASSERT_EQ(v.size(), 6u);
    // The fourth frame is the first on the way back: one third down from 3, which is 2.
    EXPECT_NEAR(v[3], 2.0f, 1e-4f);
    EXPECT_EQ(v.back(), 0.0f);
    // The callback at the turning point runs once; the one in the middle on both ways.
    EXPECT_EQ(calls, (std::vector<std::string>{"2 middle", "3 end", "5 middle", "6 done"}));
}

TEST_F(TweenTest, KillWithoutCompletingStopsWhereItIs) {
    float value = 0;
    int completes = 0, kills = 0;
    auto t = Tweens::To(0.0f, 1.0f, 0.1f, [&](float v) { value = v; });
    t->SetEase(Ease::Linear).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    Run(1);
    t->Kill();
    EXPECT_NEAR(value, 1.0f / 3.0f, 1e-4f);
    EXPECT_FALSE(t->IsActive());
    EXPECT_FALSE(t->IsComplete());
    EXPECT_EQ(kills, 1);
    Run(5);
    EXPECT_NEAR(value, 1.0f / 3.0f, 1e-4f);
    EXPECT_EQ(completes, 0);
    // Kill on an ended tween does nothing, even when asked to complete, so holders of an old
    // handle may call it without running callbacks a second time.
    t->Kill(true);  // ended already: nothing
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 1);
}

TEST_F(TweenTest, KillWithCompletingJumpsToTheEndAndCompletesOnceAtTheCall) {
    float value = 0;
    int completes = 0;
    std::vector<std::string> order;
    auto seq = Tweens::NewSequence();
    seq->Append(Tweens::To(0.0f, 1.0f, 0.1f, [&](float v) { value = v; }))
        .AppendCallback([&] { order.push_back("callback"); })
        .AppendInterval(1.0f);
    seq->OnComplete([&] {
        order.push_back("complete");
        ++completes;
    });
    Run(1);
    // The jump plays what is left in order: the tween is set to its end, the callback on the way
    // runs, and only then OnComplete, all before the call returns.
    seq->Kill(true);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"callback", "complete"}));
    EXPECT_TRUE(seq->IsComplete());
    // 40 frames are about 1.33 s, longer than the whole 1.1 s sequence, so a second completion
    // would have shown by now.
    Run(40);
    EXPECT_EQ(completes, 1);

    // Before it began (still in its delay) too.
    float w = 0;
    auto d = Tweens::To(0.0f, 4.0f, 0.5f, [&](float v) { w = v; });
    d->SetDelay(1);
    d->Complete();
    // Complete skips the rest of the delay as well as the play time.
    EXPECT_EQ(w, 4.0f);
}

TEST_F(TweenTest, KillFromInsideItsOwnCallbacks) {
    int updates = 0, completes = 0;
    std::shared_ptr<engine::Tween> t = Tweens::To(0.0f, 1.0f, 0.5f, [](float) {});
    t->OnUpdate([&] {
        // The jump to the end calls OnUpdate again from inside itself. The test for exactly 2
        // keeps that inner call, the third, from killing once more. The handle is captured by
        // reference, so the tween does not own itself through its callback.
        if (++updates == 2) t->Kill(true);
    });
    t->OnComplete([&] { ++completes; });
    Run(5);
    EXPECT_EQ(updates, 3);  // the update of the jump to the end
    EXPECT_EQ(completes, 1);
    auto u = Tweens::To(0.0f, 1.0f, 0.5f, [](float) {});
    int uu = 0;
    u->OnUpdate([&] {
        ++uu;
        // Ends every tween, including the one being updated, while the pass is still going over
        // them; the pass has to cope with that and must not call this one again.
        Tweens::KillAll();
    });
    Run(3);
    EXPECT_EQ(uu, 1);
    t.reset();
}

TEST_F(TweenTest, ScaledAndUnscaledTime) {
    Time::SetTimeScale(0.5f);
    int scaledAt = -1, unscaledAt = -1;
    const int begin = Frames();
    // At half speed a frame counts for 1/60 s, so 0.1 s takes six frames; the tween that ignores
    // the scale still takes three.
    Tweens::To(0.0f, 1.0f, 0.1f, [](float) {})->OnComplete([&] { scaledAt = Frames() - begin; });
    Tweens::To(0.0f, 1.0f, 0.1f, [](float) {})->SetIgnoreTimeScale().OnComplete([&] { unscaledAt = Frames() - begin; });
    Run(10);
    EXPECT_EQ(unscaledAt, 3);
    EXPECT_EQ(scaledAt, 6);

    Time::SetTimeScale(0);
    float frozen = -1, free = -1;
    Tweens::To(0.0f, 1.0f, 0.1f, [&](float v) { frozen = v; })->SetEase(Ease::Linear);
    Tweens::To(0.0f, 1.0f, 0.1f, [&](float v) { free = v; })->SetEase(Ease::Linear).SetIgnoreTimeScale();
    Run(2);
    // Zero rather than the initial -1: a tween with no elapsed time is still updated and writes
    // its start value.
    EXPECT_EQ(frozen, 0.0f);
    EXPECT_NEAR(free, 2.0f / 3.0f, 1e-4f);
    Time::SetTimeScale(1);
}

TEST_F(TweenTest, PauseHoldsTheTween) {
    float v = 0;
    auto t = Tweens::To(0.0f, 1.0f, 0.1f, [&](float x) { v = x; });
    t->SetEase(Ease::Linear);
    Run(1);
    t->Pause();
    Run(10);
    EXPECT_NEAR(v, 1.0f / 3.0f, 1e-4f);
    EXPECT_FALSE(t->IsPlaying());
    t->Play();
    // Two frames finish the remaining two thirds, so the ten paused frames are not caught up on.
    Run(2);
    EXPECT_EQ(v, 1.0f);
}

TEST_F(TweenTest, TweenOnADestroyedObjectStopsWithoutCompleting) {
    auto obj = scene.CreateObject("Mover");
    auto other = scene.CreateObject("Other");
    int completes = 0;
    auto move = Tweens::Move(obj->transform(), {10, 0, 0}, 0.5f);
    move->OnComplete([&] { ++completes; });
    float y = 0;
    auto seq = Tweens::NewSequence();
    seq->Append(Tweens::LocalMove(obj->transform(), {0, 5, 0}, 0.1f))
        .Join(Tweens::To(0.0f, 1.0f, 0.2f, [&](float v) { y = v; }));
    auto bound = Tweens::To(0.0f, 1.0f, 0.5f, [](float) {});
    // A tween on plain numbers knows no object; SetTarget ties its life to one.
    bound->SetTarget(other);
    Run(2);
    Scene::Destroy(obj);
    Scene::Destroy(other);
    Run(1);  // destroyed at the end of that frame
    // The tween pass comes before the destruction in a frame, so the tween notices the lost target
    // only in the next one.
    EXPECT_TRUE(move->IsActive());
    Run(10);
    // Only 13 of the 15 frames in 0.5 s have run, so neither tween can have ended by its own
    // duration; the lost target stopped them.
    EXPECT_FALSE(move->IsActive());
    EXPECT_FALSE(move->IsComplete());
    EXPECT_FALSE(bound->IsActive());
    EXPECT_EQ(completes, 0);
    // The sequence skips the tween of the destroyed object and plays on.
    EXPECT_EQ(y, 1.0f);
    EXPECT_TRUE(seq->IsComplete());
}

TEST_F(TweenTest, KillByTarget) {
    auto obj = scene.CreateObject("A");
    auto t1 = Tweens::Scale(obj->transform(), {2, 2, 2}, 1);
    auto t2 = Tweens::To(0.0f, 1.0f, 1, [](float) {});
    // Returns how many tweens it ended. Scale takes the object of its transform as target by
    // itself; the tween on plain numbers has none and plays on.
    EXPECT_EQ(Tweens::Kill(*obj, true), 1);
    EXPECT_EQ(obj->transform().localScale(), (Vector3{2, 2, 2}));
    EXPECT_FALSE(t1->IsActive());
    EXPECT_TRUE(t2->IsActive());
}

TEST_F(TweenTest, ErrorInACallbackStopsThatTweenAlone) {
    engine::LogCapture log;
    auto bad = Tweens::To(0.0f, 1.0f, 0.5f, [](float) { throw engine::InvalidOperationError("boom"); });
    float good = 0;
    Tweens::To(0.0f, 1.0f, 0.1f, [&](float v) { good = v; });
    Run(3);
    EXPECT_FALSE(bad->IsActive());
    EXPECT_EQ(good, 1.0f);
    // Exactly one line over three frames: the tween is stopped at its first error instead of
    // failing again in each frame.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.ContainsText("boom"));
}

TEST_F(TweenTest, TweensMadeDuringTheTweenPassStartInTheNextFrame) {
    std::vector<int> frames;
    std::shared_ptr<engine::Tween> second;
    Tweens::To(0.0f, 1.0f, 0.0f, [](float) {})->OnComplete([&] {
        // Made from a callback in the middle of the pass. Its first update comes in begin + 2;
        // joining the running pass would put it in begin + 1 with a full step already elapsed.
        second = Tweens::To(0.0f, 1.0f, 0.1f, [&](float) { frames.push_back(Frames()); });
    });
    const int begin = Frames();
    Run(4);
    EXPECT_EQ(frames, (std::vector<int>{begin + 2, begin + 3, begin + 4}));
}

TEST_F(TweenTest, SequencesNestAndTheirTweensAreControlledByThem) {
    engine::LogCapture log;
    std::vector<std::string> order;
    auto inner = Tweens::NewSequence();
    auto a = Tweens::To(0.0f, 1.0f, 0.1f, [](float) {});
    inner->Append(a).AppendCallback([&] { order.push_back("inner end"); });
    auto outer = Tweens::NewSequence();
    outer->AppendCallback([&] { order.push_back("outer start"); })
        .Append(inner)
        .AppendCallback([&] { order.push_back("outer end"); });
    // Ending a nested tween on its own would upset the timing of its sequence, so the call leaves
    // a log message and the tween stays active.
    a->Kill();  // ignored: the sequence controls it
    EXPECT_TRUE(log.ContainsText("inside a sequence"));
    EXPECT_TRUE(a->IsActive());
    EXPECT_EQ(Tweens::PlayingCount(), 1);  // only the outer sequence plays on its own
    Run(3);
    EXPECT_EQ(order, (std::vector<std::string>{"outer start", "inner end", "outer end"}));
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(outer->IsActive());
    // A sequence cannot be built into itself, nor changed once it plays.
    auto s = Tweens::NewSequence();
    // The refused Append leaves the sequence usable: the interval added next is accepted, as it
    // has not begun to play.
    EXPECT_THROW(s->Append(s), engine::InvalidOperationError);
    s->AppendInterval(1);
    Run(1);
    EXPECT_THROW(s->AppendInterval(1), engine::InvalidOperationError);
    EXPECT_THROW(s->SetLoops(2), engine::InvalidOperationError);
}

TEST_F(TweenTest, FromSetsTheStartAtOnceAndEndsOnTheCurrentValue) {
    float value = 4.0f;
    auto t = Tweens::From([&] { return value; }, [&](float v) { value = v; }, 10.0f, 0.1f);
    // Checked before any frame has run: From writes the start value at the call, after reading the
    // current 4 as the value to end on.
    EXPECT_EQ(value, 10.0f);
    Run(3);
    EXPECT_EQ(value, 4.0f);
    EXPECT_TRUE(t->IsComplete());
}

TEST_F(TweenTest, AnchoredPositionTweensMoveOnlyTheirAxis) {
    auto ui = scene.CreateUIObject("Pages");
    auto* rt = ui->rectTransform();
    ASSERT_NE(rt, nullptr);
    rt->SetAnchoredPosition({5, 7});
    Tweens::AnchorPosX(*rt, -300.0f, 0.2f);
    Run(3);
    EXPECT_GT(rt->anchoredPosition().x, -300.0f);
    EXPECT_LT(rt->anchoredPosition().x, 5.0f);
    Run(3);
    // Compares both axes: x has arrived at -300 and y still holds the 7 set before.
    EXPECT_EQ(rt->anchoredPosition(), (engine::Vector2{-300, 7}));
    Tweens::AnchorPos(*rt, {1, 2}, 0.1f);
    Run(3);
    EXPECT_EQ(rt->anchoredPosition(), (engine::Vector2{1, 2}));
}

TEST_F(TweenTest, AFailingKillCallbackOfADestroyedTargetStopsNothingElse) {
    engine::LogCapture log;
    auto obj = scene.CreateObject("Doomed");
    auto doomed = Tweens::Scale(obj->transform(), {2, 2, 2}, 1);
    // The throw happens while the pass drops the tween of a destroyed object, outside the usual
    // update callbacks. This tween is made first, so its failure comes before the other one's turn
    // in that pass.
    doomed->OnKill([] { throw engine::InvalidOperationError("kill failed"); });
    float v = 0;
    auto other = Tweens::To(0.0f, 1.0f, 0.2f, [&](float x) { v = x; });
    Scene::Destroy(obj);  // at the end of the next frame
    Run(6);               // the other tween needs all six frames
    EXPECT_TRUE(log.ContainsText("kill failed"));
    EXPECT_FALSE(doomed->IsActive());
    EXPECT_EQ(v, 1.0f);
    // The failed tween must be removed despite the exception, or it would be counted here and fail
    // again in later frames.
    EXPECT_EQ(Tweens::PlayingCount(), 0);
    // Tweens made afterwards still play and end.
    auto later = Tweens::To(0.0f, 1.0f, 0.1f, [](float) {});
    Run(3);
    EXPECT_TRUE(later->IsComplete());
}

}  // namespace
