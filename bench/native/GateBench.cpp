// Opening the parental gate at 1920 x 1080 on SDL's software renderer, off-screen, over the
// demo's loading screen: Show (the overlay built in code, its shapes drawn), the frame that is
// captured, the shrink to a quarter and the three pairs of blur passes, and the first frame
// drawn with the gate (goal: all of it under one frame at 30 fps, 33 ms). Then the blur alone
// (six passes over 480 x 270, as the gate runs them through the renderer) side by side with a
// plain box blur of the same size (nine taps at the same spacing, equal weights, floats, the
// border clamped at every tap), the baseline; and one frame of the open gate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/ui/DemoLoadingScreen.h"
#include "engine/assets/Material.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/render/Graphics.h"
#include "engine/render/OffscreenPresenter.h"
#include "engine/render/ScreenCapture.h"
#include "shell/native/ParentShopGate.h"
#include "shell/native/ParentShopGateResources.h"

namespace {

using namespace engine;
using Tovik::ParentShopGate;

struct World {
    benchui::LoadingScreen screen;
    Player player{screen.scene};
    OffscreenPresenter presenter{player};
    World() {
        Time::UseSimulatedClock(1.0 / 30.0);
        presenter.SetDrawEveryFrame(true);  // as a window draws every frame
        player.RunFrames(2);                // caches warm, as in a running app
    }
    void CloseGate() {
        ParentShopGate::Cancel();
        for (int i = 0; i < 20 && ParentShopGate::IsOpen(); ++i) player.RunFrame();
        player.RunFrame();
    }
};

void BM_GateOpen_1920x1080(benchmark::State& state) {
    World w;
    int blurred = 0;
    for (auto _ : state) {
        ParentShopGate::Show([] {}, [] {});
        w.player.RunFrame();  // the frame the gate opens in, captured as it is drawn
        w.player.RunFrame();  // shrink and blur, then the first frame of the gate drawn
        state.PauseTiming();
        blurred += ParentShopGate::Current()->blurred() != nullptr;
        w.CloseGate();
        state.ResumeTiming();
    }
    if (blurred != static_cast<int>(state.iterations())) state.SkipWithError("the gate opened without its blurred backdrop");
}
BENCHMARK(BM_GateOpen_1920x1080)->Unit(benchmark::kMillisecond);

// The frame of the lesson alone, drawn as the gate's first frame is: what opening adds to it.
void BM_LessonFrame_1920x1080(benchmark::State& state) {
    World w;
    for (auto _ : state) w.player.RunFrame();
}
BENCHMARK(BM_LessonFrame_1920x1080)->Unit(benchmark::kMillisecond);

void BM_GateBuild(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        ParentShopGate::Show([] {}, [] {});
        state.PauseTiming();
        w.CloseGate();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GateBuild)->Unit(benchmark::kMillisecond);

void BM_GateFrameOpen_1920x1080(benchmark::State& state) {
    World w;
    ParentShopGate::Show([] {}, [] {});
    for (int i = 0; i < 15; ++i) w.player.RunFrame();
    for (auto _ : state) w.presenter.Draw();
}
BENCHMARK(BM_GateFrameOpen_1920x1080)->Unit(benchmark::kMillisecond);

// ---- the blur alone ----

std::shared_ptr<Texture2D> Quarter() {
    // A quarter of the demo's loading screen, as the gate blurs it.
    static std::shared_ptr<Texture2D> shot = [] {
        World w;
        auto request = ScreenCapture::CaptureToTexture();
        w.player.RunFrame();
        auto q = std::make_shared<Texture2D>(480, 270);
        Graphics::Blit(*request->texture(), *q);
        return q;
    }();
    return shot;
}

void BM_GateBlur_480x270(benchmark::State& state) {
    Tovik::RegisterParentShopGateResources();
    auto blurred = std::make_shared<Texture2D>(480, 270);
    auto temporary = std::make_shared<Texture2D>(480, 270);
    Material material("blur", Resources::Load<Shader>("ParentShopGate/Blur"));
    for (auto _ : state) {
        state.PauseTiming();
        blurred->LoadRawTextureData(Quarter()->pixels());
        state.ResumeTiming();
        for (int i = 0; i < 3; ++i) {
            material.SetVector("_Direction", 2.0f, 0.0f, 0.0f, 0.0f);
            Graphics::Blit(*blurred, *temporary, material);
            material.SetVector("_Direction", 0.0f, 2.0f, 0.0f, 0.0f);
            Graphics::Blit(*temporary, *blurred, material);
        }
    }
}
BENCHMARK(BM_GateBlur_480x270)->Unit(benchmark::kMicrosecond);

// The baseline: a plain box blur over the same taps (the centre and four each side, two
// texels apart), each channel in floats, the border clamped at every tap.
void BoxPass(const std::uint8_t* src, std::uint8_t* dst, int w, int h, int dx, int dy) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (int k = -4; k <= 4; ++k) {
                    const int sx = std::clamp(x + k * dx, 0, w - 1), sy = std::clamp(y + k * dy, 0, h - 1);
                    sum += src[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)) * 4 +
                               static_cast<std::size_t>(c)];
                }
                dst[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4 +
                    static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(sum / 9.0f + 0.5f);
            }
}

void BM_BoxBlurBaseline_480x270(benchmark::State& state) {
    std::vector<std::uint8_t> a(Quarter()->pixels()), b(a.size());
    for (auto _ : state) {
        state.PauseTiming();
        a = Quarter()->pixels();
        state.ResumeTiming();
        for (int i = 0; i < 3; ++i) {
            BoxPass(a.data(), b.data(), 480, 270, 2, 0);
            BoxPass(b.data(), a.data(), 480, 270, 0, 2);
        }
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_BoxBlurBaseline_480x270)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
