// Drawing a frame with SDL's software renderer, off-screen: the demo's loading screen with the
// select dialog over it at 1920 x 1080 (goal: under 8 ms a frame), the way the player draws
// every frame (texture and glyph caches warm, the draw list current); with the percentage
// text changing every frame; and, side by side, the same frame with cold caches (every
// texture uploaded and every glyph rasterised again), which the caches are measured against.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ui/DemoLoadingScreen.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"

namespace {

using namespace engine;

void BM_Frame_LoadingScreenAndDialog_1920x1080(benchmark::State& state) {
    benchui::LoadingScreen s;
    OffscreenTarget target(1920, 1080);
    FrameRenderer drawer(target.renderer());
    drawer.DrawFrame();
    for (auto _ : state) drawer.DrawFrame();
    auto st = drawer.stats();
    state.counters["items"] = static_cast<double>(st.items);
    state.counters["glyphs"] = static_cast<double>(st.glyphs);
    state.counters["uploads"] = static_cast<double>(st.textureUploads);
}
BENCHMARK(BM_Frame_LoadingScreenAndDialog_1920x1080)->Unit(benchmark::kMillisecond);

void BM_Frame_LoadingScreenAndDialog_1920x1080_PercentChanges(benchmark::State& state) {
    benchui::LoadingScreen s;
    OffscreenTarget target(1920, 1080);
    FrameRenderer drawer(target.renderer());
    drawer.DrawFrame();
    int n = 0;
    for (auto _ : state) {
        s.percent->SetText(std::to_string(n++ % 100) + "%");
        drawer.DrawFrame();
    }
}
BENCHMARK(BM_Frame_LoadingScreenAndDialog_1920x1080_PercentChanges)->Unit(benchmark::kMillisecond);

void BM_Frame_LoadingScreenAndDialog_1920x1080_ColdCaches(benchmark::State& state) {
    benchui::LoadingScreen s;
    OffscreenTarget target(1920, 1080);
    FrameRenderer drawer(target.renderer());
    for (auto _ : state) {
        drawer.ClearCaches();
        drawer.DrawFrame();
    }
}
BENCHMARK(BM_Frame_LoadingScreenAndDialog_1920x1080_ColdCaches)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
