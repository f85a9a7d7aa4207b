// One pass of the tween manager over 1,000 live tweens (they loop for ever, so the set stays
// the same), against the plainest loop that does the same work per entry: advance a time,
// wrap it into the loop, ease it (OutQuad, the default), interpolate and hand the value to a
// std::function setter.
// The figure to read: ns_per_tween (per tween per frame); the ratio is Manager / PlainLoop.
// The scripts' own path, TweenUtil.To with a Lua function, is measured against calling the
// same Lua function from the host the same number of times (LuaCallOnly): the ratio is
// LuaTweens / LuaCallOnly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/scene/Scene.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaState.h"
#include "engine/tween/Tweens.h"
#include "shell/util/TweenUtil.h"

namespace {

constexpr int kTweens = 1000;
constexpr float kFrame = 1.0f / 60.0f;

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kTweens);
    state.counters["ns_per_tween"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTweens, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

void BM_PlainLoop(benchmark::State& state) {
    struct Entry {
        double time = 0;
        float from = 0, to = 1, duration = 1;
        std::function<void(float)> setter;
    };
    std::vector<float> out(kTweens);
    std::vector<Entry> entries(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        entries[i].duration = 0.5f + 0.001f * static_cast<float>(i);
        float* slot = &out[i];
        entries[i].setter = [slot](float v) { *slot = v; };
    }
    for (auto _ : state) {
        for (Entry& e : entries) {
            e.time += kFrame;
            const double pos = std::fmod(e.time, static_cast<double>(e.duration));
            const float u = static_cast<float>(pos / e.duration);
            const float eased = 1.0f - (1.0f - u) * (1.0f - u);
            e.setter(e.from + (e.to - e.from) * eased);
        }
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}
BENCHMARK(BM_PlainLoop);

void BM_ManagerFloatTweens(benchmark::State& state) {
    std::vector<float> out(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        float* slot = &out[i];
        engine::Tweens::To(0.0f, 1.0f, 0.5f + 0.001f * static_cast<float>(i), [slot](float v) { *slot = v; })->SetLoops(-1);
    }
    for (auto _ : state) {
        engine::Tweens::Update(kFrame, kFrame);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
    engine::Tweens::KillAll();
    engine::Tweens::Update(0, 0);
}
BENCHMARK(BM_ManagerFloatTweens);

// The transform tweens the shell uses: each moves one object (target check, Ref checks,
// world position through the parent chain).
void BM_ManagerTransformMoves(benchmark::State& state) {
    engine::Scene scene;
    auto root = scene.CreateObject("Root");
    for (int i = 0; i < kTweens; ++i) {
        auto o = scene.CreateObject("Item", root);
        engine::Tweens::Move(o->transform(), {100.0f, 50.0f, 0.0f}, 0.5f + 0.001f * static_cast<float>(i))
            ->SetLoops(-1, engine::LoopType::Yoyo);
    }
    for (auto _ : state) engine::Tweens::Update(kFrame, kFrame);
    Report(state);
    engine::Tweens::KillAll();
    engine::Tweens::Update(0, 0);
    scene.Clear();
}
BENCHMARK(BM_ManagerTransformMoves);

constexpr const char* kLuaSink = "sum = 0 function sink(self, v) sum = sum + v end";

engine::script::LuaFunctionRef Sink(engine::script::LuaState& lua) {
    lua.DoString(kLuaSink);
    lua_getglobal(lua.L(), "sink");
    engine::script::LuaFunctionRef f(lua.L(), -1);
    lua_pop(lua.L(), 1);
    return f;
}

void BM_LuaCallOnly(benchmark::State& state) {
    engine::script::LuaState lua;
    const auto f = Sink(lua);
    const engine::script::LuaTableRef none;
    float v = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTweens; ++i) f.Call(none, v += 0.001f);
    }
    Report(state);
}
BENCHMARK(BM_LuaCallOnly);

void BM_ManagerLuaTweens(benchmark::State& state) {
    engine::script::LuaState lua;
    const auto f = Sink(lua);
    for (int i = 0; i < kTweens; ++i)
        Framework::TweenUtil::To(0.0f, 1.0f, 0.5f + 0.001f * static_cast<float>(i), f, {})->SetLoops(-1);
    for (auto _ : state) engine::Tweens::Update(kFrame, kFrame);
    Report(state);
    engine::Tweens::KillAll();
    engine::Tweens::Update(0, 0);
}
BENCHMARK(BM_ManagerLuaTweens);

}  // namespace

BENCHMARK_MAIN();
