/*
 * Drives the frame scheduler through a real player loop on a simulated clock of 30 frames a second
 * and checks when listeners fire, with what elapsed time and in what order. A listener is
 * registered with a period in passes and a number of firings, in a normal or a late list, and is
 * found again by comparing method and target. Removal only releases the entry; a later pass drops
 * it from the list, and many of the tests turn on that delay. The fixture runs one frame before
 * each test, so listeners added in a test fire from frame 2 at the earliest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "shell/core/Scheduler.h"

namespace {

using engine::Time;
using Framework::FrameCounter;
using Framework::Scheduler;
using Listener = FrameCounter::Listener;

// A plain object with frame callbacks; its delegates compare by method and target.
struct Client {
    // Tests build clients as {"a", &trace}, so name and trace must remain the first two members,
    // in this order.
    std::string name;
    std::vector<std::string>* trace = nullptr;
    std::vector<float> args;
    std::vector<int> frames;
    std::function<void()> onFire;

    void OnFrame(float elapsed) {
        args.push_back(elapsed);
        frames.push_back(Time::frameCount());
        if (trace) trace->push_back(name);
        // Runs last, so the client's own call is already recorded when the hook adds or removes
        // listeners.
        if (onFire) onFire();
    }
    void OnLate(float elapsed) {
        (void)elapsed;
        if (trace) trace->push_back(name + " late");
    }
    void Fail(float) { throw engine::InvalidOperationError("listener failed"); }

    // Each call builds a new delegate, yet it equals the earlier ones because method and target
    // match. That is why tests can remove a listener without keeping the delegate they added.
    Listener frame() { return Listener::Bind<&Client::OnFrame>(this); }
    Listener late() { return Listener::Bind<&Client::OnLate>(this); }
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        starter = scene.CreateObject("Starter");
        scheduler = starter->AddComponent<Scheduler>();
        // This is frame 1.
        player.RunFrame();  // the scheduler has started; the clock runs from here on
    }
    void TearDown() override {
        scene.Clear();
        Time::Reset();
    }
    void Frames(int n) { player.RunFrames(n); }

    // Declared before the scene, so it is destroyed after it and also captures what is logged
    // while the scene goes away.
    engine::LogCapture log;
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<engine::SceneObject> starter;
    engine::Ref<Scheduler> scheduler;
};

TEST_F(SchedulerTest, OnceAfter120FramesGetsTheElapsedRealTime) {
    Client f;
    double registeredAt = Time::RealtimeSinceStartup();
    scheduler->AddFrameListener(120, f.frame(), 1);
    Frames(119);
    EXPECT_TRUE(f.args.empty());
    Frames(1);
    ASSERT_EQ(f.args.size(), 1u);
    EXPECT_NEAR(f.args[0], Time::RealtimeSinceStartup() - registeredAt, 1e-4);
    // 120 passes at 1/30 second each make 4 seconds, counted from the registration and not from
    // the start of the clock.
    EXPECT_NEAR(f.args[0], 120.0 / 30.0, 1e-4);
    EXPECT_TRUE(scheduler->frameCounters().empty()) << "the entry ended";
    Frames(240);
    EXPECT_EQ(f.args.size(), 1u);
}

TEST_F(SchedulerTest, EveryFrameUntilRemoved) {
    Client f;
    scheduler->AddFrameListener(1, f.frame(), 0);
    Frames(5);
    // The frame run in SetUp was number 1, so five more passes are frames 2 to 6.
    EXPECT_EQ(f.frames, (std::vector<int>{2, 3, 4, 5, 6}));
    // An entry that repeats gets the time since its last firing, one frame here, not the total
    // since it was added.
    for (float a : f.args) EXPECT_NEAR(a, 1.0 / 30.0, 1e-5);
    scheduler->RemoveFrameListener(f.frame());
    Frames(3);
    EXPECT_EQ(f.frames.size(), 5u);
    EXPECT_TRUE(scheduler->frameCounters().empty());
}

TEST_F(SchedulerTest, PeriodsAndCounts) {
    struct Case {
        // A period, a number of firings and the passes to run; firedOnPass counts from 1, the
        // first pass after the registration.
        int frame, times, passes;
        std::vector<int> firedOnPass;
    };
    const std::vector<Case> cases = {
        {0, 3, 6, {1, 2, 3}},      // 0 behaves as every pass
        {1, 3, 6, {1, 2, 3}},      // three consecutive passes, then ends
        {-4, 2, 4, {1, 2}},        // negative period: every pass
        {3, 2, 12, {3, 6}},        // every third pass, twice
        {2, 0, 7, {2, 4, 6}},      // every second pass without end
        {2, -1, 5, {2, 4}},        // negative count: without end
    };
    for (const Case& c : cases) {
        Client f;
        // Turns frame numbers into pass numbers. In the first case frameCount is 1, so firstFrame
        // is 2 and firings in frames 2, 3 and 4 become passes 1, 2 and 3.
        int firstFrame = Time::frameCount() + 1;
        scheduler->AddFrameListener(c.frame, f.frame(), c.times);
        Frames(c.passes);
        std::vector<int> passes;
        for (int fr : f.frames) passes.push_back(fr - firstFrame + 1);
        EXPECT_EQ(passes, c.firedOnPass) << "frame " << c.frame << " times " << c.times;
        // Cases without end are still scheduled here. The removal and one more pass clear the
        // entry before f goes out of scope, as the delegate points at it.
        scheduler->RemoveFrameListener(f.frame());
        Frames(1);
    }
}

TEST_F(SchedulerTest, AddingAnEqualListenerTwiceKeepsTheFirstEntry) {
    Client f;
    scheduler->AddFrameListener(1, f.frame(), 0);
    Frames(2);
    scheduler->AddFrameListener(5, f.frame(), 1);
    ASSERT_EQ(scheduler->frameCounters().size(), 1u);
    const FrameCounter& entry = scheduler->frameCounters().front();
    // Period and count are still those of the first call, and the two firings so far are kept. The
    // second call, with period 5 and one firing, changed nothing.
    EXPECT_EQ(entry.frame(), 1);
    EXPECT_EQ(entry.times(), 0);
    EXPECT_EQ(entry.timeCount(), 2);
    Frames(6);
    // Two firings before the second registration and six after it; a period of 5 would have given
    // fewer.
    EXPECT_EQ(f.args.size(), 8u);
    // A different method on the same target is a different listener.
    Client other;
    scheduler->AddFrameListener(1, Listener::Bind<&Client::OnLate>(&f), 0);
    scheduler->AddFrameListener(1, other.frame(), 0);
    EXPECT_EQ(scheduler->frameCounters().size(), 3u);
}

TEST_F(SchedulerTest, RemoveThenAddAgainInTheSameFrameStaysScheduled) {
    Client f;
    scheduler->AddFrameListener(1, f.frame(), 0);
    Frames(1);
    // The entry stays in the list with its count at 0 until the next pass. Adding again must
    // therefore make a second entry and not take the released one for a live registration.
    scheduler->RemoveFrameListener(f.frame());
    scheduler->AddFrameListener(1, f.frame(), 0);
    EXPECT_EQ(Framework::Scheduler::FindFrameListener(
                  const_cast<Scheduler::FrameCounterList&>(scheduler->frameCounters()), f.frame())
                  ->referenceCount(),
              0)
        << "the lookup finds the removed entry first";
    Frames(3);
    // One firing before the removal and three after it. Had both entries run, the total would be
    // higher.
    EXPECT_EQ(f.args.size(), 4u) << "the new registration runs";
    EXPECT_EQ(scheduler->frameCounters().size(), 1u) << "the removed entry was dropped";
    // A second removal releases nothing more than the live entry.
    scheduler->RemoveFrameListener(f.frame());
    scheduler->RemoveFrameListener(f.frame());
    // Still 0 after two removals, although a Countable itself can go below zero: an entry that is
    // already released is not released again.
    EXPECT_EQ(scheduler->frameCounters().front().referenceCount(), 0);
    Frames(1);
    EXPECT_EQ(f.args.size(), 4u);
    scheduler->AddFrameListener(1, f.frame(), 0);  // in a later frame: anew
    Frames(2);
    EXPECT_EQ(f.args.size(), 6u);
}

TEST_F(SchedulerTest, NormalAndLatePhasesAreSeparate) {
    std::vector<std::string> trace;
    Client a{"a", &trace};
    Client b{"b", &trace};
    scheduler->AddFrameListener(1, a.frame(), 0);
    scheduler->AddLateFrameListener(1, b.late(), 0);
    scheduler->AddLateFrameListener(1, a.frame(), 0);  // the same delegate in both lists
    // The mark lands after the normal pass and before the late one, so the trace shows which list
    // each call came from.
    engine::Event<>::Handler mark([&] { trace.push_back("-- after updates"); });
    player.OnUpdate += mark;
    Frames(2);
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "-- after updates", "b late", "a", "a", "-- after updates",
                                               "b late", "a"}));
    scheduler->RemoveLateFrameListener(b.late());
    scheduler->RemoveFrameListener(b.late());  // not in the normal list: nothing happens
    trace.clear();
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "-- after updates", "a"}));
    // Takes the delegate out of the normal list only; the equal entry in the late list keeps
    // firing.
    scheduler->RemoveFrameListener(a.frame());
    trace.clear();
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"-- after updates", "a"}));
}

TEST_F(SchedulerTest, ChangesDuringAPass) {
    std::vector<std::string> trace;
    Client a{"a", &trace}, b{"b", &trace}, c{"c", &trace}, d{"d", &trace}, e{"e", &trace}, once{"once", &trace};
    Scheduler* s = scheduler.Get();
    scheduler->AddFrameListener(1, a.frame(), 0);
    scheduler->AddFrameListener(1, b.frame(), 0);
    scheduler->AddFrameListener(1, c.frame(), 0);
    // a removes c (later in the pass: skipped) and adds d (appended: runs in this pass).
    a.onFire = [&] {
        s->RemoveFrameListener(c.frame());
        s->AddFrameListener(1, d.frame(), 0);
        a.onFire = nullptr;
    };
    Frames(1);
    // c never appears, although it was still in the list when the pass began: a released entry is
    // skipped when the pass reaches it.
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "d"}));
    // d, now the tail, adds e: the pass is already at the old tail, so e waits a frame.
    trace.clear();
    d.onFire = [&] {
        s->AddFrameListener(1, e.frame(), 0);
        d.onFire = nullptr;
    };
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "d"}));
    trace.clear();
    // b removes a (earlier in the pass): dropped at the next pass.
    b.onFire = [&] {
        s->RemoveFrameListener(a.frame());
        b.onFire = nullptr;
    };
    Frames(2);
    // In the first frame a still runs, as it comes before b. In the second it is gone and the
    // trace starts with b.
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "d", "e", "b", "d", "e"}));
    // A once-only listener that removes itself while it runs.
    trace.clear();
    scheduler->AddFrameListener(1, once.frame(), 1);
    // The entry ends for two reasons at once, its single firing and its own removal. It must still
    // fire once and leave only b, d and e.
    once.onFire = [&] { s->RemoveFrameListener(once.frame()); };
    Frames(3);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "once"), 1);
    EXPECT_EQ(scheduler->frameCounters().size(), 3u);
}

TEST_F(SchedulerTest, AFailingListenerIsLoggedAndTheOthersStillRun) {
    Client bad, good;
    scheduler->AddFrameListener(2, Listener::Bind<&Client::Fail>(&bad), 0);
    scheduler->AddFrameListener(1, good.frame(), 0);
    Frames(4);
    EXPECT_EQ(good.args.size(), 4u);
    std::size_t failures = 0;
    // With period 2 over 4 passes the listener fails on passes 2, 3 and 4, which gives three log
    // entries. Firing on every second pass would give two.
    for (const auto& l : log.Lines())
        if (l.type == engine::LogType::Exception && l.text == "InvalidOperationException: listener failed") ++failures;
    // The failing firing does not reset the entry's counters: it fires again at every pass
    // from its first period on.
    EXPECT_EQ(failures, 3u);
    // Only a firing that returns normally is counted, so an entry with a limited count would not
    // use it up by failing.
    EXPECT_EQ(scheduler->frameCounters().front().timeCount(), 0);
    // An empty listener is refused at once, with the error going to the caller and not to the log.
    EXPECT_THROW(scheduler->AddFrameListener(1, Listener(), 0), engine::ArgumentError);
}

TEST_F(SchedulerTest, OneSchedulerPerProcessAndRoutinesHostedOnIt) {
    EXPECT_EQ(Scheduler::instance, scheduler);
    auto other = scene.CreateObject("Other");
    auto second = other->AddComponent<Scheduler>();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception,
                             "InvalidOperationException: This is a singleton, type is Framework.Scheduler."));
    EXPECT_EQ(Scheduler::instance, scheduler) << "the first stays registered";
    engine::Scene::DestroyImmediate(other);
    EXPECT_EQ(Scheduler::instance, scheduler) << "destroying the refused one leaves the registered one";

    struct Work {
        static engine::Routine Run(int* steps) {
            while (true) {
                // The pointer is copied into the coroutine, so the counter it points at must
                // outlive the routine.
                ++*steps;
                co_await engine::WaitFrame();
            }
        }
    };
    int steps = 0;
    auto handle = Scheduler::instance->StartRoutine(Work::Run(&steps));
    Frames(2);
    // One more than the frames run, because the body goes as far as its first wait when it is
    // started.
    EXPECT_EQ(steps, 3);
    engine::Scene::Destroy(starter);
    // Destroy is followed by a frame before anything is checked, unlike DestroyImmediate above.
    Frames(1);
    EXPECT_FALSE(handle.IsRunning()) << "routines end with the scheduler's object";
    EXPECT_FALSE(Scheduler::instance.IsAlive());
    auto again = scene.CreateObject("Again")->AddComponent<Scheduler>();
    EXPECT_EQ(Scheduler::instance, again);
}

}  // namespace
