#pragma once
// The frame loop. One frame:
//   1. Time::BeginFrame, FrameSystems::RunAll
//   2. Start of the components that have not started yet (awake, enabled, active)
//   3. fixed steps: OnFixedUpdate once per Time::fixedDeltaTime() of frame time elapsed
//      (scaled, like the frame's time; at most a third of a second of steps per frame), each
//      followed by FrameSystems::RunFixedStep (the 2D physics step and its contacts)
//   4. Update of every started, active, enabled component, then OnUpdate
//   5. routines waiting for a frame, for real seconds, for an operation or a condition
//   6. LateUpdate of every component, then OnLateUpdate
//   7. routines waiting for the end of the frame, then FrameSystems::RunEndOfFrame
//   8. deferred destruction
// Script loopers hook their per-frame functions on OnUpdate, OnLateUpdate and OnFixedUpdate.
// A window hooks OnFrameBegin (after the pacing wait, before step 1: the events it reads
// reach the input state of this frame) and OnFrameEnd (after step 8: it draws and presents).
// An error escaping a handler is logged and ends only that handler's call.
//
// Pacing: with a target frame rate above 0, on the system clock the loop sleeps until the
// next frame is due; on the simulated clock it never sleeps and each frame advances the clock
// by 1 / targetFrameRate (SetTargetFrameRate sets the clock's step).
//
// Lockstep (off unless set): on the simulated clock each frame first waits until the work in
// flight on other threads has settled (engine/core/Lockstep.h), so that the frames of a run do
// not depend on how fast those threads are.
#include <chrono>
#include <cstdint>

#include "engine/core/Event.h"
#include "engine/scene/Scene.h"

namespace engine {

class Player {
public:
    explicit Player(Scene& scene);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player();

    // The player constructed first (and still alive), or null.
    static Player* Current();

    Scene& scene() { return scene_; }

    int targetFrameRate() const { return targetFrameRate_; }
    // 0 or less: as fast as possible.
    void SetTargetFrameRate(int framesPerSecond);

    void SetLockstep(bool on) { lockstep_ = on; }
    bool lockstep() const { return lockstep_; }

    // Runs one frame (also after Quit).
    void RunFrame();
    // Runs up to n frames, fewer when Quit is called; returns the number run.
    std::int64_t RunFrames(std::int64_t n);
    // Runs frames until Quit; returns the exit code.
    int Run();

    // Ends Run / RunFrames after the current frame.
    void Quit(int exitCode = 0);
    bool quitRequested() const { return quit_; }
    int exitCode() const { return exitCode_; }
    std::int64_t framesRun() const { return framesRun_; }

    // The host reports focus and pause changes; components hear each change once.
    void SetApplicationFocus(bool hasFocus);
    void SetApplicationPause(bool paused);
    bool hasFocus() const { return hasFocus_; }
    bool paused() const { return paused_; }

    Event<> OnFrameBegin;
    Event<> OnUpdate;
    Event<> OnLateUpdate;
    Event<> OnFixedUpdate;
    Event<> OnFrameEnd;

private:
    void Pace();
    void RunFixedSteps();

    Scene& scene_;
    int targetFrameRate_ = 30;
    bool quit_ = false;
    int exitCode_ = 0;
    std::int64_t framesRun_ = 0;
    double fixedTime_ = 0.0;
    bool hasFocus_ = true;
    bool paused_ = false;
    bool paced_ = false;
    bool lockstep_ = false;
    bool lockstepWarned_ = false;
    std::chrono::steady_clock::time_point nextFrame_;
};

}  // namespace engine
