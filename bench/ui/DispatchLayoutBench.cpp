// The UI's two hot paths:
//   pointer event dispatch over 1,000 raycast targets (goal: under 20 us per event), within
//   one frame and with a new frame (and so a layout check of the 1,000 objects) per event;
//   the loading screen and a dialog at 1920 x 1080 (the demo's Open.prefab and
//   SelectView.prefab): the draw list of a frame when nothing changed (goal: under 200 us),
//   when the percentage text changes, and laid out again from scratch.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITemplates.h"
#include "bench/ui/DemoLoadingScreen.h"

namespace {

using namespace engine;

class Counter : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    void OnPointerDown(PointerEventData&) override { ++events; }
    void OnPointerUp(PointerEventData&) override { ++events; }
    void OnPointerClick(PointerEventData&) override { ++events; }
    static inline long events = 0;
};

struct Grid {
    Scene scene;
    Ref<Canvas> canvas;
    Ref<EventSystem> es;
    std::vector<Vector2> centres;

    Grid() {
        Screen::SetResolution(1920, 1080);
        auto root = scene.CreateUIObject("Canvas");
        canvas = root->AddComponent<Canvas>();
        root->AddComponent<GraphicRaycaster>();
        es = scene.CreateObject("EventSystem")->AddComponent<EventSystem>();
        // 40 x 25 buttons of 40 x 36 pixels, each an image with a handler, a third of them with
        // a label child that is not a raycast target.
        for (int i = 0; i < 1000; ++i) {
            int x = i % 40, y = i / 40;
            auto o = scene.CreateUIObject("B" + std::to_string(i), root);
            auto* rt = o->rectTransform();
            rt->SetAnchorMin({0, 0});
            rt->SetAnchorMax({0, 0});
            rt->SetPivot({0, 0});
            rt->SetSizeDelta({40, 36});
            rt->SetAnchoredPosition({x * 48.0f, y * 43.0f});
            o->AddComponent<Image>();
            o->AddComponent<Counter>();
            if (i % 3 == 0) {
                auto label = scene.CreateUIObject("Label", o);
                label->AddComponent<Text>()->SetRaycastTarget(false);
            }
            centres.push_back({x * 48.0f + 20, y * 43.0f + 18});
        }
        canvas->drawList();
    }
};

void BM_PointerEvent_1000Targets(benchmark::State& state) {
    Grid g;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 999);
    long events = 0;
    for (auto _ : state) {
        Vector2 p = g.centres[static_cast<std::size_t>(pick(rng))];
        g.es->PointerDown(0, p);
        g.es->PointerUp(0, p);
        events += 2;
    }
    state.counters["us_per_event"] = benchmark::Counter(static_cast<double>(events) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(events);
}
BENCHMARK(BM_PointerEvent_1000Targets);

// A frame per press and release: the layout check of the 1,000 objects runs before each.
void BM_PointerEvent_1000Targets_NewFrame(benchmark::State& state) {
    Time::UseSimulatedClock(1.0 / 30);
    Grid g;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 999);
    long events = 0;
    for (auto _ : state) {
        Vector2 p = g.centres[static_cast<std::size_t>(pick(rng))];
        Time::BeginFrame();
        g.es->PointerDown(0, p);
        Time::BeginFrame();
        g.es->PointerUp(0, p);
        events += 2;
    }
    state.counters["us_per_event"] = benchmark::Counter(static_cast<double>(events) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rebuilds"] = static_cast<double>(g.canvas->rebuildCount());
    state.SetItemsProcessed(events);
    Time::Reset();
}
BENCHMARK(BM_PointerEvent_1000Targets_NewFrame);

// A frame per press and release in which one of the 1,000 objects has moved: the layout is
// checked object by object, and rebuilt.
void BM_PointerEvent_1000Targets_NewFrameOneMoved(benchmark::State& state) {
    Time::UseSimulatedClock(1.0 / 30);
    Grid g;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 999);
    auto* moving = g.canvas->gameObject().GetChild(999)->rectTransform();
    long events = 0;
    float y = 0;
    for (auto _ : state) {
        Vector2 p = g.centres[static_cast<std::size_t>(pick(rng))];
        Time::BeginFrame();
        moving->SetAnchoredPosition({39 * 48.0f, 24 * 43.0f + (y += 0.01f)});
        g.es->PointerDown(0, p);
        Time::BeginFrame();
        moving->SetAnchoredPosition({39 * 48.0f, 24 * 43.0f + (y += 0.01f)});
        g.es->PointerUp(0, p);
        events += 2;
    }
    state.counters["us_per_event"] = benchmark::Counter(static_cast<double>(events) / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(events);
    Time::Reset();
}
BENCHMARK(BM_PointerEvent_1000Targets_NewFrameOneMoved);

void BM_LoadingScreenAndDialog_Unchanged(benchmark::State& state) {
    benchui::LoadingScreen s;
    std::size_t items = 0;
    for (auto _ : state) {
        const DrawList& dl = s.canvas->drawList();
        items = dl.items.size();
        benchmark::DoNotOptimize(dl.items.data());
    }
    state.counters["draw_items"] = static_cast<double>(items);
}
BENCHMARK(BM_LoadingScreenAndDialog_Unchanged)->Unit(benchmark::kMicrosecond);

void BM_LoadingScreenAndDialog_PercentChanges(benchmark::State& state) {
    benchui::LoadingScreen s;
    int n = 0;
    for (auto _ : state) {
        s.percent->SetText(std::to_string(n++ % 100) + "%");
        benchmark::DoNotOptimize(s.canvas->drawList().items.data());
    }
}
BENCHMARK(BM_LoadingScreenAndDialog_PercentChanges)->Unit(benchmark::kMicrosecond);

// Something outside the UI moved (a tween, an armature): the layout is checked object by
// object and found current.
void BM_LoadingScreenAndDialog_SceneMoved(benchmark::State& state) {
    benchui::LoadingScreen s;
    auto elsewhere = s.scene.CreateObject("Elsewhere");
    float x = 0;
    for (auto _ : state) {
        elsewhere->transform().SetLocalPosition({x += 1.0f, 0, 0});
        benchmark::DoNotOptimize(s.canvas->drawList().items.data());
    }
    state.counters["rebuilds"] = static_cast<double>(s.canvas->rebuildCount());
}
BENCHMARK(BM_LoadingScreenAndDialog_SceneMoved)->Unit(benchmark::kMicrosecond);

// The same layout without the cache: every frame rebuilt (text layouts cached per text).
void BM_LoadingScreenAndDialog_Rebuilt(benchmark::State& state) {
    benchui::LoadingScreen s;
    for (auto _ : state) {
        s.canvas->ForceUpdate();
        benchmark::DoNotOptimize(s.canvas->drawList().items.data());
    }
}
BENCHMARK(BM_LoadingScreenAndDialog_Rebuilt)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
