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
//
// The work of a frame of the demo's lesson at 1920 x 1080 in the window on SDL's software
// renderer: the demo app booted through Starter, its letters lesson opened by a walkthrough
// that then drags a card across the screen for the whole measurement (the canvas is laid out
// again, drawn and presented every frame), 300 frames timed from the start of the frame to the
// end of its present, without pacing (simulated clock). Side by side the baseline: the same
// window presenting an empty frame. The figures to read: lesson_median_ms and lesson_p99_ms
// (the goal is under 8 ms), empty_median_ms, and ratio_to_empty (median over the empty
// frame's median).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/Boot.h"
#include "app/DesktopPlayer.h"
#include "app/WalkthroughScript.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/render/ScreenPainter.h"
#include "tests/app/AppCopy.h"
#include "tests/support/TempDir.h"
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

constexpr int kLessonFrames = 300;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Frames of an empty scene in the 1920 x 1080 software-rendered window: clear and present.
std::vector<double> EmptyFrames() {
    engine::Time::Reset();
    engine::Time::UseSimulatedClock(1.0 / kRate);
    engine::Scene scene;
    engine::Player player(scene);
    engine::Window window;
    engine::WindowOptions options;
    options.width = 1920;
    options.height = 1080;
    options.softwareRenderer = true;
    std::vector<double> ms;
    if (!window.Open(options)) return ms;
    window.Attach(player);
    player.RunFrames(10);
    for (int i = 0; i < kLessonFrames; ++i) {
        const auto t0 = Clock::now();
        player.RunFrame();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    window.Close();
    scene.Clear();
    engine::Time::Reset();
    return ms;
}

// Frames of the letters lesson with a card being dragged, in the same window.
std::vector<double> LessonFrames(bool& reached) {
    testsupport::TempDir temp("bench-lesson");
    apptest::CopyWithServer(std::string(QB_SOURCE_DIR) + "/demo/app", temp / "app", "http://127.0.0.1:1");
    const std::string script = temp / "drag.lua";
    std::ofstream(script) << R"(
        walk.wait_for("Tile_Letters", 900)
        walk.tap("Tile_Letters")
        walk.wait_for("Letters/Target_日")
        walk.wait(5)
        walk.say("letters")
        local card, w, h = walk.find("Letters/Card_月"), walk.screen()
        walk.drag(card.x, card.y, w * 0.9, h * 0.8, 1000)
        walk.wait(100000)
    )";
    host::BootOptions options;
    options.appFolder = temp / "app";
    options.dataFolder = temp / "data";
    options.simulatedClock = true;
    options.agreePrivacy = true;
    std::vector<double> ms;
    host::Boot boot(options);
    host::DesktopPlayer desktop(boot.player());
    engine::WindowOptions window;
    window.width = 1920;
    window.height = 1080;
    window.softwareRenderer = true;
    if (!desktop.OpenWindow(window)) return ms;
    engine::ScreenPainter painter;
    desktop.window().SetDrawHook(painter);
    host::WalkthroughScript walk(boot.player(), script);
    engine::LogCapture log;
    std::int64_t frame = 0;
    while (++frame < 2000 && !boot.scene().FindActive("Letters/Target_日")) boot.Run(frame);
    boot.Run(frame += 20);  // the drag is under way
    reached = static_cast<bool>(boot.scene().FindActive("Letters/Target_日"));
    for (int i = 0; i < kLessonFrames; ++i) {
        const auto t0 = Clock::now();
        boot.Run(++frame);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    desktop.window().SetDrawHook(nullptr);
    painter.Release();
    return ms;
}

void BM_LessonFrame1920Software(benchmark::State& state) {
    engine::Log::SetEcho(false);
    std::unique_ptr<testsupport::XServer> x;
    if (!engine::Window::DisplayAvailable()) {
        x = std::make_unique<testsupport::XServer>();
        if (!x->Start(1920, 1080)) {
            state.SkipWithError("no display and no Xvfb");
            return;
        }
    }
    std::vector<double> lesson, empty;
    bool reached = false;
    for (auto _ : state) {
        empty = EmptyFrames();
        if (empty.empty() && !x) {
            // DISPLAY may still name the private server of the benchmark before, gone by now.
            x = std::make_unique<testsupport::XServer>();
            if (x->Start(1920, 1080)) empty = EmptyFrames();
        }
        lesson = LessonFrames(reached);
    }
    if (lesson.empty() || empty.empty()) {
        state.SkipWithError("the window did not open");
        return;
    }
    std::vector<double> sorted = lesson;
    std::sort(sorted.begin(), sorted.end());
    state.counters["lesson_reached"] = reached ? 1 : 0;
    state.counters["lesson_median_ms"] = Median(lesson);
    state.counters["lesson_p99_ms"] = P99(sorted);
    state.counters["lesson_max_ms"] = sorted.back();
    state.counters["empty_median_ms"] = Median(empty);
    state.counters["ratio_to_empty"] = Median(lesson) / Median(empty);
}
BENCHMARK(BM_LessonFrame1920Software)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
