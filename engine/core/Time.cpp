/*
 * Keeps the clock in one process-wide state, which BeginFrame updates and the getters read.
 * BeginFrame takes the current real time, derives the frame's deltas from the previous frame's
 * time and stores them, so that a frame sees constant values. Choosing a clock source restarts
 * real time but leaves the frame count, the scaled time and the time scale as they were.
 */
#include "engine/core/Time.h"

#include <chrono>

namespace engine {

namespace {
struct State {
    bool simulated = false;
    double step = 1.0 / 30.0;
    double simNow = 0.0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double lastFrameReal = 0.0;
    float delta = 0.0f;
    float unscaledDelta = 0.0f;
    float scaledTime = 0.0f;
    float unscaledTimeAtFrame = 0.0f;
    std::int32_t frames = 0;
    float scale = 1.0f;
    float fixedStep = 0.02f;
};
// Built on the first call, which is also when the default start point of the system clock is
// taken.
State& S() {
    static State s;
    return s;
}
}  // namespace

double Time::RealtimeSinceStartup() {
    State& s = S();
    if (s.simulated) return s.simNow;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
}

float Time::deltaTime() { return S().delta; }
float Time::unscaledDeltaTime() { return S().unscaledDelta; }
float Time::time() { return S().scaledTime; }
float Time::unscaledTime() { return S().unscaledTimeAtFrame; }
std::int32_t Time::frameCount() { return S().frames; }
float Time::timeScale() { return S().scale; }
void Time::SetTimeScale(float scale) { S().scale = scale < 0.0f ? 0.0f : scale; }
float Time::fixedDeltaTime() { return S().fixedStep; }
void Time::SetFixedDeltaTime(float step) { S().fixedStep = step; }

void Time::UseSystemClock() {
    State& s = S();
    s.simulated = false;
    s.start = std::chrono::steady_clock::now();
    // Has to go back to 0 together with the clock; a value left from the old clock would make the
    // next delta negative.
    s.lastFrameReal = 0.0;
}

void Time::UseSimulatedClock(double step) {
    State& s = S();
    s.simulated = true;
    s.step = step;
    s.simNow = 0.0;
    s.lastFrameReal = 0.0;
}

bool Time::IsSimulated() { return S().simulated; }
double Time::SimulatedStep() { return S().step; }
void Time::SetSimulatedStep(double step) {
    // A zero or negative step is ignored and the former one stays, so simulated time cannot stall
    // or run backwards through this call.
    if (step > 0) S().step = step;
}

void Time::AdvanceSimulated(double seconds) {
    State& s = S();
    if (s.simulated && seconds > 0) s.simNow += seconds;
}

void Time::BeginFrame() {
    State& s = S();
    // The first frame does not advance the clock: with a step of 0.5, the first three frames start
    // at 0, 0.5 and 1.0.
    if (s.simulated && s.frames > 0) s.simNow += s.step;
    double now = RealtimeSinceStartup();
    double d = s.frames == 0 ? 0.0 : now - s.lastFrameReal;
    s.lastFrameReal = now;
    s.unscaledDelta = static_cast<float>(d);
    s.delta = s.unscaledDelta * s.scale;
    // Summed frame by frame, so a new time scale affects later frames only and never rescales time
    // already passed.
    s.scaledTime += s.delta;
    s.unscaledTimeAtFrame = static_cast<float>(now);
    ++s.frames;
}

void Time::Reset() {
    S() = State{};
}

}  // namespace engine
