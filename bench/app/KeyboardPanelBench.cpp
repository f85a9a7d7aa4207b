// The desktop's on-screen keyboard panel (quillbay run --touch-keyboard) drawn over a frame with
// SDL's software renderer at 1920 x 1080, the way the player draws while a text field has the
// focus, side by side with the same frame without it: the demo's loading screen and select
// dialog (bench/ui/DemoLoadingScreen.h). Goal: the panel adds at most half of the frame.
#include <benchmark/benchmark.h>

#include "app/KeyboardPanel.h"
#include "bench/RatioReporter.h"
#include "bench/ui/DemoLoadingScreen.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/ui/Input.h"

namespace {

using namespace engine;

void BM_Frame_1920x1080(benchmark::State& state) {
    benchui::LoadingScreen s;
    OffscreenTarget target(1920, 1080);
    FrameRenderer drawer(target.renderer());
    drawer.DrawFrame();
    for (auto _ : state) drawer.DrawFrame();
}
BENCHMARK(BM_Frame_1920x1080)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Frame_1920x1080_KeyboardPanel(benchmark::State& state) {
    benchui::LoadingScreen s;
    OffscreenTarget target(1920, 1080);
    FrameRenderer drawer(target.renderer());
    host::KeyboardPanel panel;
    panel.SetEnabled(true);
    Input::SetTextInputActive(true);
    drawer.DrawFrame();
    panel.Draw(target.renderer(), 1920, 1080);
    for (auto _ : state) {
        drawer.DrawFrame();
        panel.Draw(target.renderer(), 1920, 1080);
    }
    Input::SetTextInputActive(false);
}
BENCHMARK(BM_Frame_1920x1080_KeyboardPanel)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_KeyboardPanel_1920x1080(benchmark::State& state) {
    OffscreenTarget target(1920, 1080);
    host::KeyboardPanel panel;
    panel.SetEnabled(true);
    Input::SetTextInputActive(true);
    panel.Draw(target.renderer(), 1920, 1080);
    for (auto _ : state) panel.Draw(target.renderer(), 1920, 1080);
    Input::SetTextInputActive(false);
}
BENCHMARK(BM_KeyboardPanel_1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qb_bench::RunWithRatios(argc, argv, "The keyboard panel over a frame (median times):",
                                   {{"frame with the panel / frame", "BM_Frame_1920x1080_KeyboardPanel", "BM_Frame_1920x1080", 1.5}},
                                   true);
}
