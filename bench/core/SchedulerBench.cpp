// One scheduler pass over 10,000 live every-frame listeners, against the plainest loop that
// does the same work per entry: read the real time, call a std::function with the elapsed
// seconds, store the time. Both run on the system clock and on the simulated clock (where
// reading the time is nearly free), so that the cost of the scheduler itself shows.
// The figure to read: ns_per_listener; the ratio is Scheduler / PlainLoop of the same clock.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Time.h"
#include "engine/scene/Scene.h"
#include "shell/core/Scheduler.h"

namespace {

constexpr int kListeners = 10000;

struct Target {
    float sum = 0;
    void OnFrame(float elapsed) { sum += elapsed; }
};

void UseClock(bool simulated) {
    engine::Time::Reset();
    if (simulated)
        engine::Time::UseSimulatedClock(1.0 / 30.0);
    else
        engine::Time::UseSystemClock();
}

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kListeners);
    state.counters["ns_per_listener"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kListeners,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_SchedulerPass(benchmark::State& state) {
    UseClock(state.range(0) != 0);
    engine::Scene scene;
    auto starter = scene.CreateObject("Starter");
    auto scheduler = starter->AddComponent<Framework::Scheduler>();
    std::vector<Target> targets(kListeners);
    for (auto& t : targets)
        scheduler->AddFrameListener(1, Framework::FrameCounter::Listener::Bind<&Target::OnFrame>(&t), 0);
    for (auto _ : state) {
        scheduler->Update();
        engine::Time::AdvanceSimulated(1.0 / 30.0);
    }
    benchmark::DoNotOptimize(targets[kListeners / 2].sum);
    Report(state);
}

void BM_PlainLoop(benchmark::State& state) {
    UseClock(state.range(0) != 0);
    std::vector<Target> targets(kListeners);
    struct Entry {
        std::function<void(float)> fn;
        float last;
    };
    std::vector<Entry> entries;
    entries.reserve(kListeners);
    for (auto& t : targets)
        entries.push_back({[&t](float e) { t.OnFrame(e); }, static_cast<float>(engine::Time::RealtimeSinceStartup())});
    for (auto _ : state) {
        for (auto& e : entries) {
            float now = static_cast<float>(engine::Time::RealtimeSinceStartup());
            e.fn(now - e.last);
            e.last = now;
        }
        engine::Time::AdvanceSimulated(1.0 / 30.0);
    }
    benchmark::DoNotOptimize(targets[kListeners / 2].sum);
    Report(state);
}

}  // namespace

// Argument: 0 = system clock, 1 = simulated clock.
BENCHMARK(BM_SchedulerPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
