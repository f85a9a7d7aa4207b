// The date picker while a finger drags a wheel: one frame as the app runs it (the pointer's
// move through the event system, the frame loop with the snap tweens and the wheels' per-frame
// work, and the canvas's draw list with the moved, recoloured and recycled rows). Goal: under
// 50 us a frame.
//
// Baseline, in the same run: the same frame of the same canvas with the wheel logic taken out,
// the dragged wheel's rows moved and recoloured by hand (the plain layout of the rows), so the
// ratio is what the wheel adds to the layout it cannot avoid. A third figure, the wheel alone
// (ScrollGrids of one frame's movement), shows the wheel's own share.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/RatioReporter.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "shell/ui/DateTimePicker.h"

namespace {

using namespace engine;

// The default picker on a 1280 x 720 canvas, dated, laid out once.
struct PickerScreen {
    Scene scene;
    Player player{scene};
    Ref<Canvas> canvas;
    Ref<EventSystem> es;
    Ref<Framework::DateTimePicker> picker;

    PickerScreen() {
        Log::SetEcho(false);
        Time::UseSimulatedClock(1.0 / 30.0);
        player.SetTargetFrameRate(30);
        Screen::SetResolution(1280, 720);
        auto root = scene.CreateUIObject("Canvas");
        canvas = root->AddComponent<Canvas>();
        root->AddComponent<GraphicRaycaster>();
        auto back = scene.CreateUIObject("Back", root);
        back->rectTransform()->SetSizeDelta({1280, 720});
        back->AddComponent<Image>()->SetColor({0.55f, 0.8f, 0.95f, 1.0f});
        es = scene.CreateObject("EventSystem")->AddComponent<EventSystem>();
        picker = Framework::DateTimePicker::Create(Ref<Transform>(&root->transform()));
        picker->SetDate(2024, 2, 29);
        player.RunFrame();
        canvas->drawList();
    }
    ~PickerScreen() {
        Tweens::KillAll();
        scene.Clear();
        Screen::Reset();
        Time::Reset();
    }
};

// 7 pixels a frame (210 a second): a row every six or so frames is recycled with a new text.
constexpr float kPerFrame = 7.0f;

void BM_PickerDragFrame(benchmark::State& state) {
    PickerScreen s;
    // The month wheel (it wraps, so it never stops), from the picker's bottom edge up to its top.
    Vector2 at{660.0f, 255.0f};
    s.es->PointerDown(0, at);
    long drags = 0;
    for (auto _ : state) {
        at.y += kPerFrame;
        if (at.y > 465.0f) {  // lift and take hold again lower down, as a finger does
            s.es->PointerUp(0, at);
            at.y = 255.0f;
            s.es->PointerDown(0, at);
        }
        s.es->PointerMove(0, at);
        drags += s.picker->unitMonth->IsDragging() ? 1 : 0;
        s.player.RunFrame();
        benchmark::DoNotOptimize(s.canvas->drawList().items.data());
    }
    state.counters["dragged"] = static_cast<double>(drags) / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(s.picker->unitMonth->RowsTopToBottom().size());
}
BENCHMARK(BM_PickerDragFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame with the month wheel's rows moved and recoloured by hand (back and forth, so
// they stay in view), the wheel logic not run.
void BM_RowsMovedByHandFrame(benchmark::State& state) {
    PickerScreen s;
    Framework::DateTimeUnit& unit = *s.picker->unitMonth;
    unit.SetEnabled(false);
    std::vector<Text*> rows;
    for (const auto* g : unit.RowsTopToBottom()) rows.push_back(g->text.Get());
    float dy = kPerFrame;
    for (auto _ : state) {
        dy = -dy;
        for (Text* t : rows) {
            auto* rt = t->gameObject().rectTransform();
            const Vector2 p = rt->anchoredPosition();
            rt->SetAnchoredPosition({p.x, p.y + dy});
            Color c = t->color();
            c.a = unit.GetTextColor(p.y + dy).a;
            t->SetColor(c);
        }
        s.player.RunFrame();
        benchmark::DoNotOptimize(s.canvas->drawList().items.data());
    }
}
BENCHMARK(BM_RowsMovedByHandFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The wheel's own work of a frame: one frame's movement through ScrollGrids.
void BM_WheelScrollOnly(benchmark::State& state) {
    PickerScreen s;
    Framework::DateTimeUnit& unit = *s.picker->unitMonth;
    for (auto _ : state) unit.ScrollGrids(kPerFrame);
    benchmark::DoNotOptimize(unit.CenterGrid());
}
BENCHMARK(BM_WheelScrollOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return qb_bench::RunWithRatios(argc, argv, "The date picker while dragging (medians of 5 runs):",
                                   {{"a dragged frame / the rows moved by hand", "BM_PickerDragFrame", "BM_RowsMovedByHandFrame", 1.5}},
                                   /*interleave=*/true);
}
