#pragma once
// The engine clock. Real time since start-up comes either from the system's steady clock or,
// simulated, from a counter that advances by a fixed step at every frame (no sleeping), so
// that tests and headless runs cover long time-outs in milliseconds. The frame loop calls
// BeginFrame once per frame; everything else only reads.
#include <cstdint>

namespace engine {

class Time {
public:
    // Real (unscaled) seconds since start-up, read at the moment of the call.
    static double RealtimeSinceStartup();

    // Frame values, fixed for the whole frame by BeginFrame.
    static float deltaTime();          // scaled frame time
    static float unscaledDeltaTime();  // real frame time
    static float time();               // scaled seconds since start-up at the frame's start
    static float unscaledTime();       // real seconds since start-up at the frame's start
    static std::int32_t frameCount();  // frames begun so far
    static float timeScale();
    static void SetTimeScale(float scale);

    // Fixed step of the scripts' fixed-rate phase.
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float step);

    // Clock sources. UseSystemClock restarts real time at 0 now; UseSimulatedClock restarts it
    // at 0 and advances it by step seconds at every BeginFrame.
    static void UseSystemClock();
    static void UseSimulatedClock(double step);
    static bool IsSimulated();
    static double SimulatedStep();
    // Changes the simulated step from the next frame on, without restarting the clock.
    static void SetSimulatedStep(double step);
    // Moves simulated real time forward without a frame (tests); ignored on the system clock.
    static void AdvanceSimulated(double seconds);

    // Called by the frame loop at the start of every frame.
    static void BeginFrame();

    // Back to a fresh system clock with frame 0, time scale 1 (tests).
    static void Reset();
};

}  // namespace engine
