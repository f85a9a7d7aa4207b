// Frames from launch to Main: the demo app booted through Starter on the simulated clock (in
// lockstep, so every run gives the same count), consent given, on a fresh data folder and then
// on the same folder again, with its servers unreachable (a copy of the package names a closed
// port). The start sequence has two fixed waits: the splash's 120 frames and the splash
// animation's end (at most 60 frames; none without an animation). The figures to read:
// frames_to_main, splash_frames and anim_frames (the frames spent in those two steps, fixed
// waits included), fixed_wait_frames (120 + the frames the animation took) and extra_frames
// (what the rest of the start costs beyond those waits), over_nominal_frames (frames to Main
// beyond the nominal 120 + 60; the goal is 2 or fewer), and ratio (frames to Main over the
// fixed waits taken).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/Boot.h"
#include "engine/log/Log.h"
#include "shell/start/Starter.h"
#include "tests/app/AppCopy.h"
#include "tests/support/TempDir.h"

namespace {

// The start sequence's groups: the splash is the third, the wait for its animation the eighth.
constexpr std::int32_t kSplashGroup = 2;
constexpr std::int32_t kAnimGroup = 7;
constexpr std::int64_t kSplashFrames = 120;
constexpr std::int64_t kAnimLimit = 60;

struct StartFrames {
    std::int64_t toMain = 0;
    std::int64_t splash = 0;
    std::int64_t anim = 0;
};

// One start, frame by frame, noting the step the start sequence is in after each frame.
StartFrames Start(const std::string& app, const std::string& data) {
    host::BootOptions options;
    options.appFolder = app;
    options.dataFolder = data;
    options.simulatedClock = true;
    options.agreePrivacy = true;
    host::Boot boot(options);
    StartFrames f;
    for (std::int64_t frame = 1; frame <= 1000 && boot.handOverFrame() == 0; ++frame) {
        boot.Run(frame);
        Starter* starter = boot.starter()->GetComponent<Starter>().Get();
        if (boot.handOverFrame() != 0 || !starter || !starter->startCommand()) continue;
        const std::int32_t group = starter->startCommand()->currentIndex();
        if (group == kSplashGroup) ++f.splash;
        if (group == kAnimGroup) ++f.anim;
    }
    f.toMain = boot.handOverFrame();
    return f;
}

void Report(benchmark::State& state, const StartFrames& f) {
    const std::int64_t fixed = kSplashFrames + f.anim;
    state.counters["frames_to_main"] = static_cast<double>(f.toMain);
    state.counters["splash_frames"] = static_cast<double>(f.splash);
    state.counters["anim_frames"] = static_cast<double>(f.anim);
    state.counters["fixed_wait_frames"] = static_cast<double>(fixed);
    state.counters["extra_frames"] = static_cast<double>(f.toMain - fixed);
    state.counters["over_nominal_frames"] = static_cast<double>(f.toMain - kSplashFrames - kAnimLimit);
    state.counters["ratio"] = fixed > 0 ? static_cast<double>(f.toMain) / static_cast<double>(fixed) : 0.0;
}

void BM_FramesToMain_FirstStart(benchmark::State& state) {
    engine::Log::SetEcho(false);
    testsupport::TempDir temp("bench-start");
    apptest::CopyWithServer(std::string(QB_SOURCE_DIR) + "/demo/app", temp / "app", "http://127.0.0.1:1");
    StartFrames f;
    int run = 0;
    for (auto _ : state) f = Start(temp / "app", temp / ("data" + std::to_string(++run)));
    Report(state, f);
}
BENCHMARK(BM_FramesToMain_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FramesToMain_SecondStart(benchmark::State& state) {
    engine::Log::SetEcho(false);
    testsupport::TempDir temp("bench-start");
    apptest::CopyWithServer(std::string(QB_SOURCE_DIR) + "/demo/app", temp / "app", "http://127.0.0.1:1");
    Start(temp / "app", temp / "data");
    StartFrames f;
    for (auto _ : state) f = Start(temp / "app", temp / "data");
    Report(state, f);
}
BENCHMARK(BM_FramesToMain_SecondStart)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
