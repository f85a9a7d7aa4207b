/*
 * Drives a scene frame by frame: RunFrame fixes the order of the phases, and Run and RunFrames
 * repeat it until Quit raises a flag. Handlers and frame systems are called through SafeCall, so
 * that one failing does not cost the frame its later phases. Two clocks are involved: Pace sleeps
 * on the steady clock, while RunFixedSteps lets fixedTime_ chase the engine's own frame time.
 */
#include "engine/loop/Player.h"

#include <string>
#include <thread>

#include "engine/core/FrameSystems.h"
#include "engine/core/Lockstep.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/scene/SafeCall.h"

namespace engine {

namespace {
Player* g_current = nullptr;
constexpr double kMaxFixedCatchUp = 1.0 / 3.0;  // seconds of fixed steps one frame may run
// Real seconds a lockstep frame waits for work in flight before it runs anyway.
constexpr double kMaxLockstepWait = 30.0;
}  // namespace

Player::Player(Scene& scene) : scene_(scene) {
    if (!g_current) g_current = this;
    // Starting from the present keeps the first frame from running fixed steps for time that
    // passed before the player existed.
    fixedTime_ = Time::time();
}

Player::~Player() {
    if (g_current == this) g_current = nullptr;
}

Player* Player::Current() { return g_current; }

void Player::SetTargetFrameRate(int framesPerSecond) {
    targetFrameRate_ = framesPerSecond;
    if (framesPerSecond > 0 && Time::IsSimulated()) Time::SetSimulatedStep(1.0 / framesPerSecond);
    // The due time in nextFrame_ was worked out with the old rate, so the next paced frame starts
    // a new schedule.
    paced_ = false;
}

void Player::Pace() {
    if (Time::IsSimulated() || targetFrameRate_ <= 0) {
        paced_ = false;
        return;
    }
    using clock = std::chrono::steady_clock;
    auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / targetFrameRate_));
    auto now = clock::now();
    if (paced_ && now < nextFrame_) {
        std::this_thread::sleep_until(nextFrame_);
        // Counting from the due time, not from the moment of waking, keeps small oversleeps from
        // adding up.
        nextFrame_ += period;
    } else {
        // First paced frame, or running late: the schedule starts again from now.
        nextFrame_ = now + period;
    }
    paced_ = true;
}

void Player::RunFixedSteps() {
    float step = Time::fixedDeltaTime();
    double now = Time::time();
    if (step <= 0.0f) {
        fixedTime_ = now;
        return;
    }
    // With a step of 0.02 s this is 16 + 1 = 17 steps.
    int maxSteps = static_cast<int>(kMaxFixedCatchUp / step) + 1;
    int steps = 0;
    // The tiny tolerance keeps a step that is due exactly now from slipping a frame through
    // rounding.
    while (fixedTime_ + step <= now + 1e-9) {
        if (steps == maxSteps) {
            fixedTime_ = now;  // too far behind: drop the backlog
            break;
        }
        fixedTime_ += step;
        ++steps;
        SafeCall([this] { OnFixedUpdate.Invoke(); });
        SafeCall([] { FrameSystems::RunFixedStep(); });
    }
}

void Player::RunFrame() {
    // Settle comes before the warned flag in the condition, so later frames still wait; only the
    // warning is limited to one per player.
    if (lockstep_ && Time::IsSimulated() && !Lockstep::Settle(kMaxLockstepWait) && !lockstepWarned_) {
        lockstepWarned_ = true;
        Log::Warning("the frame loop waited " + std::to_string(static_cast<int>(kMaxLockstepWait)) +
                     " s for work in flight on other threads and goes on without it");
    }
    Pace();
    SafeCall([this] { OnFrameBegin.Invoke(); });
    Time::BeginFrame();
    SafeCall([] { FrameSystems::RunAll(); });
    scene_.RunStart();
    RunFixedSteps();
    scene_.RunUpdate();
    SafeCall([this] { OnUpdate.Invoke(); });
    scene_.routines().ResumeNormal();
    scene_.RunLateUpdate();
    SafeCall([this] { OnLateUpdate.Invoke(); });
    scene_.routines().ResumeEndOfFrame();
    SafeCall([] { FrameSystems::RunEndOfFrame(); });
    scene_.FlushDestroyed();
    SafeCall([this] { OnFrameEnd.Invoke(); });
    ++framesRun_;
}

std::int64_t Player::RunFrames(std::int64_t n) {
    std::int64_t run = 0;
    while (run < n && !quit_) {
        RunFrame();
        ++run;
    }
    return run;
}

int Player::Run() {
    while (!quit_) RunFrame();
    return exitCode_;
}

void Player::Quit(int exitCode) {
    // The flag is not cleared again, so RunFrames called after this returns 0 at once.
    quit_ = true;
    exitCode_ = exitCode;
}

void Player::SetApplicationFocus(bool hasFocus) {
    // Both states start as focused and not paused, so a first report that says the same reaches no
    // component.
    if (hasFocus_ == hasFocus) return;
    hasFocus_ = hasFocus;
    scene_.BroadcastApplicationFocus(hasFocus);
}

void Player::SetApplicationPause(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    scene_.BroadcastApplicationPause(paused);
}

}  // namespace engine
