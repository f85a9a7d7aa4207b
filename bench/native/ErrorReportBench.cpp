// What the error reports cost the frame they happen in.
//   - A storm: 10,000 error lines in one frame with the error handler listening and a log
//     server configured (4 posts go out, the rest are dropped and counted), side by side with
//     the same 10,000 lines heard by a listener that only counts them. The figure:
//     ErrorStorm / LogLinesCounted.
//   - The glyph atlas: a text of 200 Chinese characters laid out again (its glyphs already in
//     the atlas), side by side with the same layout without asking the atlas, to show what the
//     atlas request adds to a layout. The figure: LayoutWithAtlas / LayoutWithoutAtlas.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "shell/core/Config.h"
#include "shell/core/Scheduler.h"
#include "shell/native/ErrorHandler.h"
#include "tests/support/SilentListener.h"

namespace {

constexpr int kLines = 10000;

void BM_ErrorStorm(benchmark::State& state) {
    engine::Log::SetEcho(false);
    engine::Time::Reset();
    engine::Time::UseSimulatedClock(1.0 / 30.0);
    testsupport::SilentListener server;  // the posts that go out wait there, never answered
    Core::Config::HttpServers = engine::Json{{"logHttpServer", server.Url("/log")}};
    engine::Scene scene;
    engine::Player player(scene);
    auto starter = scene.CreateObject("Starter");
    starter->AddComponent<Framework::Scheduler>();
    auto handler = starter->AddComponent<Tovik::ErrorHandler>();
    player.RunFrame();
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) engine::Log::Error("storm");
    }
    state.counters["posts"] = static_cast<double>(handler->counters().started);
    scene.Clear();
    Core::Config::ResetDefaults();
    engine::Time::Reset();
}
BENCHMARK(BM_ErrorStorm)->Unit(benchmark::kMillisecond);

// The least a listener of the log does: count the lines.
struct Counter {
    long lines = 0;
    void OnLine(const std::string&, const std::string&, engine::LogType) { ++lines; }
};

void BM_LogLinesCounted(benchmark::State& state) {
    engine::Log::SetEcho(false);
    Counter counter;
    const auto handler = engine::Log::MessageEvent::Handler::Bind<&Counter::OnLine>(&counter);
    engine::Log::logMessageReceived().Add(handler);
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) engine::Log::Error("storm");
    }
    engine::Log::logMessageReceived().Remove(handler);
    benchmark::DoNotOptimize(counter.lines);
}
BENCHMARK(BM_LogLinesCounted)->Unit(benchmark::kMillisecond);

std::string LongText() {
    std::string text;
    const char* chars[] = {"人", "口", "日", "月", "山", "水", "火", "木", "土", "石"};
    for (int i = 0; i < 200; ++i) text += chars[i % 10];
    return text;
}

// The layout, made anew by a change of the rectangle each time (the text keeps its glyphs).
void Layout(benchmark::State& state, bool withAtlas) {
    engine::Log::SetEcho(false);
    const std::string text = LongText();
    engine::Scene scene;
    auto o = scene.CreateUIObject("Label");
    auto t = o->AddComponent<engine::Text>();
    t->SetText(text);
    t->SetFontSize(32);
    std::shared_ptr<engine::Font> font = t->font();
    std::vector<engine::Font::GlyphUse> uses;
    float width = 600.0f;
    for (auto _ : state) {
        width = width == 600.0f ? 601.0f : 600.0f;
        const engine::Text::Layout& layout = t->LayoutIn({0.0f, 0.0f, width, 800.0f});
        if (!withAtlas) {
            benchmark::DoNotOptimize(layout.glyphs.data());
            continue;
        }
        // What the atlas request adds: once more on the layout's glyphs (the layout asked already).
        uses.clear();
        for (const auto& p : layout.glyphs) uses.push_back({p.codepoint, p.pixelSize, p.style});
        benchmark::DoNotOptimize(font->RequestCharacters(uses));
    }
}
void BM_LayoutWithAtlas(benchmark::State& state) { Layout(state, true); }
void BM_LayoutWithoutAtlas(benchmark::State& state) { Layout(state, false); }
BENCHMARK(BM_LayoutWithAtlas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutWithoutAtlas)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qb_bench::RunWithRatios(
        argc, argv, "Ratios (same run; medians when repeated):",
        {
            {"10,000 errors in a frame: the reports / a counting listener", "BM_ErrorStorm", "BM_LogLinesCounted", 2.0},
            {"a layout and its atlas request twice / the layout with its one request",
             "BM_LayoutWithAtlas", "BM_LayoutWithoutAtlas", 1.2},
        });
}
