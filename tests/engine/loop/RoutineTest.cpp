/*
 * Checks how coroutines started on a component wait, nest, fail and stop while a Player runs
 * frames on a simulated clock. StartRoutine runs a routine up to its first wait and returns a
 * handle; later frames resume it once its wait is over. The routines report through pointers to
 * locals of the test, so those locals must outlive the routine's last resume and, where a
 * FrameGuard is used, the destruction of its frame. LogCapture shows which errors reached the log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/RoutineWait.h"

namespace {

using engine::Player;
using engine::Ref;
using engine::Routine;
using engine::RoutineHandle;
using engine::Scene;
using engine::Time;

// Stays unfinished until a test sets done; the flag wakes nobody by itself, the waiting routine
// finds it when the next frame checks.
struct FakeOperation : engine::AsyncOperation {
    bool done = false;
    bool IsDone() const override { return done; }
};

// Sets a flag when the routine's frame is destroyed, however the routine ends.
struct FrameGuard {
    // Borrowed, and written when the coroutine frame dies, so the target must still exist then.
    bool* flag;
    ~FrameGuard() { *flag = true; }
};

// Has no behaviour of its own; it gives routines a component to belong to.
class Host : public engine::Component {};

// Routines as free functions with their state passed in, the way plain objects start them
// on a host component.
Routine CountFrames(std::vector<int>* frames, int n) {
    // The wait follows the push, so the routine is still running after its last entry and needs
    // one more frame to leave the loop.
    for (int i = 0; i < n; ++i) {
        frames->push_back(Time::frameCount());
        co_await engine::WaitFrame();
    }
}

Routine WaitSeconds(double s, double* resumedAt) {
    co_await engine::WaitRealSeconds(s);
    *resumedAt = Time::RealtimeSinceStartup();
}

Routine WaitOperation(std::shared_ptr<FakeOperation> op, int* resumedFrame) {
    // The converted pointer shares ownership, so the operation lives on even when the caller drops
    // its own reference.
    co_await engine::WaitFor(std::shared_ptr<const engine::AsyncOperation>(op));
    *resumedFrame = Time::frameCount();
}

Routine Inner(std::vector<std::string>* log, bool fail) {
    log->push_back("inner 1");
    co_await engine::WaitFrame();
    log->push_back("inner 2");
    // Thrown after the wait, so the error arises while a frame resumes the routine and not inside
    // StartRoutine.
    if (fail) throw std::runtime_error("inner failed");
}

Routine Outer(std::vector<std::string>* log) {
    log->push_back("outer 1");
    // Awaiting a routine runs it as part of this one: its waits suspend both, and what it throws
    // comes out of the co_await, where the try below can catch it.
    co_await Inner(log, false);
    log->push_back("outer 2");
    try {
        co_await Inner(log, true);
    } catch (const std::runtime_error& e) {
        log->push_back(std::string("caught ") + e.what());
    }
    co_await engine::WaitFrame();
    log->push_back("outer end");
}

Routine Forever(bool* frameDestroyed, int* ticks) {
    FrameGuard guard{frameDestroyed};
    while (true) {
        // Counts once at the start and once per resume, so n frames after the start leave ticks at
        // n + 1.
        ++*ticks;
        co_await engine::WaitFrame();
    }
}

Routine ThrowAfterAFrame() {
    co_await engine::WaitFrame();
    throw engine::FormatError("bad number");
}

Routine StopSelf(Host* host, RoutineHandle* self, bool* frameDestroyed, bool* ranPastStop) {
    FrameGuard guard{frameDestroyed};
    // This wait is needed before *self is read: the caller assigns the handle only when
    // StartRoutine returns, which happens once the routine has suspended here.
    co_await engine::WaitFrame();
    host->StopRoutine(*self);
    *ranPastStop = true;  // runs on to the next wait, then the routine ends
    // The stopped routine is destroyed at this wait. Were it resumed, the flag would fall back to
    // false and the test would notice.
    co_await engine::WaitFrame();
    *ranPastStop = false;
}

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        host = scene.CreateObject("host")->AddComponent<Host>();
    }
    void TearDown() override {
        scene.Clear();
        Time::Reset();
    }
    engine::LogCapture log;
    Scene scene;
    Player player{scene};
    Ref<Host> host;
};

TEST_F(RoutineTest, WaitFrameResumesOncePerFrame) {
    std::vector<int> frames;
    player.RunFrame();  // frame 1
    RoutineHandle h = host->StartRoutine(CountFrames(&frames, 3));
    EXPECT_EQ(frames, (std::vector<int>{1})) << "runs at once up to its first wait";
    EXPECT_TRUE(h.IsRunning());
    player.RunFrames(2);
    // Started in frame 1, it adds 2 and 3 in the next two frames and then sits at its third wait;
    // the fourth frame ends it.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(h.IsRunning());
    player.RunFrame();
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(scene.routines().Count(), 0u);
}

TEST_F(RoutineTest, WaitRealSecondsOnTheSimulatedClock) {
    // The middle case jumps 9.9 s ahead after the start, leaving 0.1 s or about three frames to
    // wait. The last shows that a wait of zero seconds still ends.
    struct Case {
        double seconds;
        double jump;  // simulated time added at once after the start
        double expected;
    };
    for (const Case& c : {Case{1.0, 0.0, 1.0}, Case{10.0, 9.9, 10.0}, Case{0.0, 0.0, 1.0 / 30.0}}) {
        // The clock starts from zero for each case, so the absolute time stored in resumedAt can
        // be compared with the length of the wait.
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        double resumedAt = -1;
        host->StartRoutine(WaitSeconds(c.seconds, &resumedAt));
        Time::AdvanceSimulated(c.jump);
        // 400 frames are about 13.3 s, enough for the longest wait; a routine that never resumes
        // leaves resumedAt at -1 and fails below instead of hanging the test.
        for (int i = 0; i < 400 && resumedAt < 0; ++i) player.RunFrame();
        // A wait may end up to one frame late, but never early.
        EXPECT_GE(resumedAt, c.seconds) << c.seconds;
        EXPECT_NEAR(resumedAt, c.expected, 1.0 / 30.0 + 1e-9) << c.seconds;
    }
}

TEST_F(RoutineTest, WaitForAnOperationAndForACondition) {
    auto op = std::make_shared<FakeOperation>();
    int resumedFrame = 0;
    player.RunFrame();
    host->StartRoutine(WaitOperation(op, &resumedFrame));
    op.reset();  // the wait keeps its operation alive
    player.RunFrames(3);
    EXPECT_EQ(resumedFrame, 0);
    // Reach the operation through the routine's own reference: finish it.
    // (the test keeps a second reference this time)
    auto op2 = std::make_shared<FakeOperation>();
    int resumed2 = 0;
    host->StartRoutine(WaitOperation(op2, &resumed2));
    // Finished before any frame has run, to show that completion alone does not resume the
    // routine.
    op2->done = true;
    EXPECT_EQ(resumed2, 0) << "checked once per frame, from the next frame";
    player.RunFrame();
    EXPECT_EQ(resumed2, Time::frameCount());

    bool ready = false;
    bool resumed = false;
    struct Waiter {
        static Routine Run(bool* readyFlag, bool* resumedFlag) {
            // The lambda copies the pointer, not the flag, so it sees the test's later change to
            // ready.
            co_await engine::WaitUntil([readyFlag] { return *readyFlag; });
            *resumedFlag = true;
        }
    };
    host->StartRoutine(Waiter::Run(&ready, &resumed));
    player.RunFrames(2);
    EXPECT_FALSE(resumed);
    ready = true;
    player.RunFrame();
    EXPECT_TRUE(resumed);
}

TEST_F(RoutineTest, NestedRoutinesRunInPlaceAndHandTheirErrorsBack) {
    std::vector<std::string> lines;
    RoutineHandle h = host->StartRoutine(Outer(&lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"outer 1", "inner 1"}));
    // The routines wait three times in all, twice in Inner and once in Outer, so four frames are
    // enough to reach "outer end".
    player.RunFrames(4);
    EXPECT_EQ(lines, (std::vector<std::string>{"outer 1", "inner 1", "inner 2", "outer 2", "inner 1", "inner 2",
                                               "caught inner failed", "outer end"}));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_FALSE(log.ContainsText("inner failed")) << "a caught error is not logged";
}

TEST_F(RoutineTest, AnEscapingErrorIsLoggedAndEndsOnlyThatRoutine) {
    bool destroyed = false;
    int ticks = 0;
    RoutineHandle bad = host->StartRoutine(ThrowAfterAFrame());
    RoutineHandle good = host->StartRoutine(Forever(&destroyed, &ticks));
    player.RunFrames(3);
    EXPECT_FALSE(bad.IsRunning());
    EXPECT_TRUE(good.IsRunning());
    // One tick at the start and one in each of three frames; the failure of the other routine
    // costs this one nothing.
    EXPECT_EQ(ticks, 4);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "FormatException: bad number"));
    host->StopAllRoutines();
    EXPECT_TRUE(destroyed);
}

TEST_F(RoutineTest, StoppingByHandleFromOutsideAndFromInside) {
    bool destroyed = false;
    int ticks = 0;
    RoutineHandle h = host->StartRoutine(Forever(&destroyed, &ticks));
    player.RunFrame();
    host->StopRoutine(h);
    EXPECT_TRUE(destroyed) << "the frame is destroyed at once";
    EXPECT_FALSE(h.IsRunning());
    player.RunFrame();
    EXPECT_EQ(ticks, 2);

    bool selfDestroyed = false, ranPastStop = false;
    // Declared before the start because the routine receives its address and reads the handle in
    // the next frame.
    RoutineHandle self;
    self = host->StartRoutine(StopSelf(host.Get(), &self, &selfDestroyed, &ranPastStop));
    player.RunFrame();
    EXPECT_TRUE(ranPastStop);
    EXPECT_TRUE(selfDestroyed);
    EXPECT_FALSE(self.IsRunning());
    player.RunFrame();
    EXPECT_TRUE(ranPastStop) << "never resumed after stopping itself";
}

TEST_F(RoutineTest, RoutinesEndWithTheirComponentOrObjectAndOnDeactivation) {
    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*end)(Ref<Host>);
    };
    const std::vector<Case> cases = {
        {"component destroyed", [](Ref<Host> h) { Scene::Destroy(Ref<engine::Component>(h)); }},
        {"object destroyed", [](Ref<Host> h) { Scene::Destroy(Ref<engine::SceneObject>(&h->gameObject())); }},
        {"parent destroyed immediately",
         [](Ref<Host> h) { Scene::DestroyImmediate(h->gameObject().parent()); }},
        {"object deactivated", [](Ref<Host> h) { h->gameObject().SetActive(false); }},
    };
    for (const Case& c : cases) {
        auto parent = scene.CreateObject("parent");
        auto child = scene.CreateObject("child", parent);
        Ref<Host> h = child->AddComponent<Host>();
        bool destroyed = false;
        int ticks = 0;
        RoutineHandle r = h->StartRoutine(Forever(&destroyed, &ticks));
        player.RunFrame();
        c.end(h);
        // Scene::Destroy takes effect in the course of a frame, so one has to run before the
        // routine is certain to be gone.
        player.RunFrame();
        EXPECT_TRUE(destroyed) << c.what;
        EXPECT_FALSE(r.IsRunning()) << c.what;
        // Taken after that frame, since a deferred destruction may still allow a last tick in it.
        int after = ticks;
        player.RunFrames(2);
        EXPECT_EQ(ticks, after) << c.what;
        Scene::DestroyImmediate(parent);
    }
}

TEST_F(RoutineTest, NoRoutineStartsOnAnInactiveObject) {
    host->gameObject().SetActive(false);
    // Counts owners: the coroutine frame holds a copy of the pointer, so a count back at 1 proves
    // that the frame was freed, and a value of 0 that its body never ran.
    auto token = std::make_shared<int>(0);
    struct Holder {
        static Routine Run(std::shared_ptr<int> t) {
            ++*t;
            co_await engine::WaitFrame();
        }
    };
    RoutineHandle r = host->StartRoutine(Holder::Run(token));
    EXPECT_FALSE(r.IsRunning());
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(*token, 0) << "never ran";
    EXPECT_EQ(token.use_count(), 1) << "the routine that could not start is freed";
    EXPECT_TRUE(log.ContainsText("a routine cannot start on \"host\""));
}

TEST_F(RoutineTest, WaitingOutsideTheEngineIsAnError) {
    bool ran = false;
    struct Direct {
        static Routine Run(bool* r) {
            co_await engine::WaitFrame();
            *r = true;
        }
    };
    Routine routine = Direct::Run(&ran);
    // Release hands the coroutine frame to the test, which must then destroy it itself.
    Routine::Handle h = routine.Release();
    h.resume();  // not started by the engine: the wait raises inside the routine
    EXPECT_TRUE(h.done());
    // The error is kept in the promise and does not leave resume(). It can be read because the
    // finished frame stays until destroy().
    EXPECT_TRUE(static_cast<bool>(h.promise().error));
    EXPECT_FALSE(ran);
    h.destroy();
}

}  // namespace
