// Frame pacing of the desktop player at the target rate of 30 frames per second: 600 frames
// of the frame loop on the system clock with the window attached (it reads its events and
// presents every frame), timed from the start of one frame to the start of the next.
// Side by side, on a thread of its own during the same 20 seconds, the baseline: a bare loop
// that only sleeps until its next 33.3 ms tick, so that both see the same machine load.
// The figures to read: p99_ms and p99_over_target_ms (the 99th percentile frame time and how
// far it lies from the 33.3 ms target; within 2 ms is the goal), ratio_p99 (p99 / target),
// bare_p99_ms and ratio_to_bare (p99 / the bare loop's p99: what the frame loop, the window's
// events and presenting add to the scheduler's own lateness), median_ms. The window opens on
// $DISPLAY, or on a private Xvfb when none is set; without either the loop runs without a
// window ("window": 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/platform/Window.h"
#include "engine/scene/Scene.h"
#include "tests/support/XServer.h"

namespace {

constexpr int kFrames = 600;
constexpr int kRate = 30;
using Clock = std::chrono::steady_clock;

std::vector<double> SortedIntervals(const std::vector<Clock::time_point>& starts) {
    std::vector<double> ms;
    for (std::size_t i = 1; i < starts.size(); ++i)
        ms.push_back(std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count());
    std::sort(ms.begin(), ms.end());
    return ms;
}

double P99(const std::vector<double>& sorted) {
    return sorted[static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size()))) - 1];
}

// The baseline: sleeps until each tick of a fixed 30 Hz schedule.
std::vector<Clock::time_point> BareLoop() {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kRate));
    std::vector<Clock::time_point> starts;
    starts.reserve(kFrames + 1);
    auto next = Clock::now();
    for (int i = 0; i <= kFrames; ++i) {
        std::this_thread::sleep_until(next);
        starts.push_back(Clock::now());
        next += period;
    }
    return starts;
}

void BM_FramePacing30(benchmark::State& state) {
    std::unique_ptr<testsupport::XServer> x;
    if (!engine::Window::DisplayAvailable()) {
        x = std::make_unique<testsupport::XServer>();
        if (!x->Start()) x.reset();
    }
    engine::Time::Reset();
    engine::Time::UseSystemClock();
    std::vector<double> ms, bare;
    bool windowed = false;
    for (auto _ : state) {
        engine::Scene scene;
        engine::Player player(scene);
        player.SetTargetFrameRate(kRate);
        engine::Window window;
        windowed = window.Open();
        if (windowed) window.Attach(player);
        std::vector<Clock::time_point> starts, bareStarts;
        starts.reserve(kFrames + 1);
        player.OnFrameBegin.Add([&] { starts.push_back(Clock::now()); });
        std::thread baseline([&] { bareStarts = BareLoop(); });
        player.RunFrames(kFrames + 1);
        baseline.join();
        ms = SortedIntervals(starts);
        bare = SortedIntervals(bareStarts);
        window.Close();
        scene.Clear();
    }
    const double target = 1000.0 / kRate;
    const double p99 = P99(ms);
    state.counters["window"] = windowed ? 1 : 0;
    state.counters["frames"] = static_cast<double>(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = ms.back();
    state.counters["p99_over_target_ms"] = p99 - target;
    state.counters["ratio_p99"] = p99 / target;
    state.counters["bare_p99_ms"] = P99(bare);
    state.counters["ratio_to_bare"] = p99 / P99(bare);
    engine::Time::Reset();
}
BENCHMARK(BM_FramePacing30)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
