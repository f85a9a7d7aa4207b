/*
 * Runs a Player over a Scene on a simulated clock and checks phase order, time steps, quitting,
 * focus and pause, and errors in handlers. Components and event handlers write lines through Trace
 * into the vector behind g_trace, and tests compare what Take returns with the expected sequence.
 * The clock and g_trace are global, so SetUp installs them and TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/RoutineWait.h"

namespace {

using engine::Player;
using engine::Ref;
using engine::Routine;
using engine::Scene;
using engine::Time;

// Points into the running fixture, or is null, in which case Trace drops the line.
std::vector<std::string>* g_trace = nullptr;
void Trace(const std::string& s) {
    if (g_trace) g_trace->push_back(s);
}

class Probe : public engine::Component {
public:
    void Start() override { Trace("Start"); }
    void Update() override {
        Trace("Update");
        // Update runs again in later frames, so the flag keeps Phases to one start. The routine
        // runs at once up to its first wait, which puts "routine begins" right behind "Update".
        if (!started_) {
            started_ = true;
            StartRoutine(Phases());
        }
    }
    void LateUpdate() override { Trace("LateUpdate"); }
    void OnDestroy() override { Trace("OnDestroy"); }
    void OnApplicationFocus(bool f) override { Trace(f ? "focus" : "blur"); }
    void OnApplicationPause(bool p) override { Trace(p ? "pause" : "resume"); }

    Routine Phases() {
        Trace("routine begins");
        co_await engine::WaitFrame();
        Trace("after WaitFrame");
        co_await engine::WaitEndOfFrame();
        Trace("after WaitEndOfFrame");
    }

private:
    bool started_ = false;
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        g_trace = &trace;
    }
    void TearDown() override {
        // The scene is cleared first so that OnDestroy still finds a live trace; the pointer must
        // be null before the vector dies with the fixture.
        scene.Clear();
        g_trace = nullptr;
        Time::Reset();
    }
    // Empties the trace as it hands it over, so the next comparison sees just the lines written
    // since.
    std::vector<std::string> Take() { return std::exchange(trace, {}); }

    std::vector<std::string> trace;
    engine::LogCapture log;
    Scene scene;
    Player player{scene};
};

using Lines = std::vector<std::string>;

TEST_F(PlayerTest, FramePhasesRunInOrder) {
    auto o = scene.CreateObject("o");
    auto probe = o->AddComponent<Probe>();
    engine::Event<>::Handler onUpdate([] { Trace("OnUpdate"); });
    engine::Event<>::Handler onLate([] { Trace("OnLateUpdate"); });
    player.OnUpdate += onUpdate;
    player.OnLateUpdate += onLate;

    player.RunFrame();
    EXPECT_EQ(Take(), (Lines{"Start", "Update", "routine begins", "OnUpdate", "LateUpdate", "OnLateUpdate"}));
    // Destruction is deferred: the object still gets its whole second frame, and OnDestroy comes
    // after the end-of-frame wait has resumed.
    Scene::Destroy(o);
    player.RunFrame();
    EXPECT_EQ(Take(), (Lines{"Update", "OnUpdate", "after WaitFrame", "LateUpdate", "OnLateUpdate",
                             "after WaitEndOfFrame", "OnDestroy"}));
    EXPECT_FALSE(probe.IsAlive());
    EXPECT_EQ(player.framesRun(), 2);
    EXPECT_EQ(Time::frameCount(), 2);
}

TEST_F(PlayerTest, SimulatedStepFollowsTheTargetFrameRate) {
    player.SetTargetFrameRate(60);
    // The first frame adds no time, so 61 frames make 60 steps of 1/60 s, or 1.0 s; the frame at
    // rate 10 then adds 0.1 s.
    player.RunFrames(61);
    EXPECT_NEAR(Time::RealtimeSinceStartup(), 1.0, 1e-9);
    player.SetTargetFrameRate(10);
    player.RunFrame();
    EXPECT_NEAR(Time::RealtimeSinceStartup(), 1.1, 1e-9);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 0.1f, 1e-6);
}

TEST_F(PlayerTest, FixedStepsFollowFrameTime) {
    Time::SetFixedDeltaTime(0.02f);
    player.SetTargetFrameRate(30);
    int fixed = 0;
    engine::Event<>::Handler onFixed([&] { ++fixed; });
    player.OnFixedUpdate += onFixed;
    player.RunFrames(31);  // one second of frame time after the first frame
    // One second holds 1 / 0.02 = 50 fixed steps; the tolerance of one leaves room for rounding.
    EXPECT_NEAR(fixed, 50, 1);
    // Time scale 0 pauses fixed steps.
    Time::SetTimeScale(0.0f);
    int before = fixed;
    player.RunFrames(10);
    EXPECT_EQ(fixed, before);
}

TEST_F(PlayerTest, QuitEndsRunWithItsExitCode) {
    class Quitter : public engine::Component {
    public:
        void Update() override {
            // The frame that calls Quit still counts, hence five frames run and not four.
            if (++frames == 5) Player::Current()->Quit(7);
        }
        int frames = 0;
    };
    ASSERT_EQ(Player::Current(), &player);
    auto q = scene.CreateObject("q")->AddComponent<Quitter>();
    EXPECT_EQ(player.Run(), 7);
    EXPECT_EQ(player.framesRun(), 5);
    EXPECT_EQ(player.exitCode(), 7);
    EXPECT_EQ(player.RunFrames(10), 0) << "a quit player runs no more frames";
}

TEST_F(PlayerTest, FocusAndPauseReachComponentsOncePerChange) {
    scene.CreateObject("o")->AddComponent<Probe>();
    // No frame runs here: the setters reach the components directly, and the repeated false is
    // dropped, so five calls give four lines.
    player.SetApplicationFocus(false);
    player.SetApplicationFocus(false);
    player.SetApplicationPause(true);
    player.SetApplicationPause(false);
    player.SetApplicationFocus(true);
    EXPECT_EQ(Take(), (Lines{"blur", "pause", "resume", "focus"}));
}

TEST_F(PlayerTest, FailingHandlersAreLoggedAndTheFrameGoesOn) {
    engine::Event<>::Handler bad([] { throw engine::KeyNotFoundError("missing"); });
    player.OnUpdate += bad;
    scene.CreateObject("o")->AddComponent<Probe>();
    player.RunFrame();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "KeyNotFoundException: missing"));
    auto t = Take();
    // LateUpdate as the last line shows that the phases behind the throwing OnUpdate handler still
    // ran.
    EXPECT_EQ(t.back(), "LateUpdate");
}

}  // namespace
