// Greying and tinting a UI sub-tree of 1,000 graphics and restoring it, against the plainest
// way to get the same look: a loop over the same graphics setting the grey material (or the
// tinted colour) and then the original back. The filters add the walk of the sub-tree, the
// effect components' records and the material-change handlers. The figures to read: the
// ratios printed after the table (medians when repeated).
//
// The tree: a panel with 100 rows of one image and 9 child images each. "Steady" pairs
// switch effects that are already on the tree (the usual case: a lesson locks and unlocks a
// card); "WithLayout" pairs also lay the canvas out again after each switch, as the next frame
// does; "FirstTime" puts a new filter on a fresh tree (components are added).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "shell/ui/GrayMaterials.h"
#include "shell/ui/UIAddColorFilter.h"
#include "shell/ui/UIGrayFilter.h"
#include "shell/ui/UIMaterialCache.h"

namespace {

using namespace engine;

struct Tree {
    Scene scene;
    Ref<Canvas> canvas;
    Ref<SceneObject> panel;
    std::vector<Ref<Image>> images;
    std::vector<Color> colours;

    Tree() {
        Screen::SetResolution(1280, 720);
        auto root = scene.CreateUIObject("Canvas");
        canvas = root->AddComponent<Canvas>();
        panel = scene.CreateUIObject("Panel", root);
        for (int r = 0; r < 100; ++r) {
            auto row = scene.CreateUIObject("Row", panel);
            row->rectTransform()->SetSizeDelta({600, 6});
            row->rectTransform()->SetAnchoredPosition({0, static_cast<float>(r * 7 - 350)});
            Add(*row, r, 0);
            for (int c = 0; c < 9; ++c) {
                auto cell = scene.CreateUIObject("Cell", row);
                cell->rectTransform()->SetSizeDelta({50, 6});
                cell->rectTransform()->SetAnchoredPosition({static_cast<float>(c * 60 - 240), 0});
                Add(*cell, r, c + 1);
            }
        }
    }
    void Add(SceneObject& o, int r, int c) {
        auto img = o.AddComponent<Image>();
        const Color col{0.2f + 0.008f * static_cast<float>(r), 0.5f, 0.1f * static_cast<float>(c), 1.0f};
        img->SetColor(col);
        images.push_back(img);
        colours.push_back(col);
    }
    ~Tree() {
        scene.Clear();
        Framework::GrayMaterials::Clear();
    }
};

void BM_GreySubTree_Filter_Steady(benchmark::State& state) {
    Tree t;
    auto filter = t.panel->AddComponent<Framework::UIGrayFilter>();
    filter->SetEnabled(false);
    for (auto _ : state) {
        filter->SetEnabled(true);
        filter->SetEnabled(false);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(t.images.size()));
}

void BM_GreySubTree_PlainLoop(benchmark::State& state) {
    Tree t;
    const auto gray = Framework::UIMaterialCache::grayMaterial();
    for (auto _ : state) {
        for (auto& img : t.images) img->SetMaterial(gray);
        for (auto& img : t.images) img->SetMaterial(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(t.images.size()));
}

void BM_GreySubTree_Filter_WithLayout(benchmark::State& state) {
    Tree t;
    auto filter = t.panel->AddComponent<Framework::UIGrayFilter>();
    filter->SetEnabled(false);
    t.canvas->drawList();
    for (auto _ : state) {
        filter->SetEnabled(true);
        benchmark::DoNotOptimize(t.canvas->drawList().items.size());
        filter->SetEnabled(false);
        benchmark::DoNotOptimize(t.canvas->drawList().items.size());
    }
}

void BM_GreySubTree_PlainLoop_WithLayout(benchmark::State& state) {
    Tree t;
    const auto gray = Framework::UIMaterialCache::grayMaterial();
    t.canvas->drawList();
    for (auto _ : state) {
        for (auto& img : t.images) img->SetMaterial(gray);
        benchmark::DoNotOptimize(t.canvas->drawList().items.size());
        for (auto& img : t.images) img->SetMaterial(nullptr);
        benchmark::DoNotOptimize(t.canvas->drawList().items.size());
    }
}

void BM_GreySubTree_Filter_FirstTime(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Tree>();
        state.ResumeTiming();
        auto filter = t->panel->AddComponent<Framework::UIGrayFilter>();
        filter->SetEnabled(false);
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}

void BM_TintSubTree_AddColorFilter_Steady(benchmark::State& state) {
    Tree t;
    auto filter = t.panel->AddComponent<Framework::UIAddColorFilter>();
    const Color half{0.5f, 0.5f, 0.5f, 1.0f}, white{1, 1, 1, 1};
    for (auto _ : state) {
        filter->SetAddColor(half);
        filter->SetAddColor(white);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(t.images.size()));
}

void BM_TintSubTree_PlainLoop(benchmark::State& state) {
    Tree t;
    for (auto _ : state) {
        for (std::size_t i = 0; i < t.images.size(); ++i) {
            const Color c = t.colours[i];
            t.images[i]->SetColor({c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a});
        }
        for (std::size_t i = 0; i < t.images.size(); ++i) t.images[i]->SetColor(t.colours[i]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(t.images.size()));
}

BENCHMARK(BM_GreySubTree_Filter_Steady)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GreySubTree_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GreySubTree_Filter_WithLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GreySubTree_PlainLoop_WithLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GreySubTree_Filter_FirstTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TintSubTree_AddColorFilter_Steady)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TintSubTree_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qb_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (same run; medians when repeated):\n");
    reporter.PrintRatio("grey 1,000 graphics and restore: filter / plain loop", "BM_GreySubTree_Filter_Steady",
                        "BM_GreySubTree_PlainLoop", 8.0);
    reporter.PrintRatio("the same with the layouts: filter / plain loop", "BM_GreySubTree_Filter_WithLayout",
                        "BM_GreySubTree_PlainLoop_WithLayout", 1.5);
    reporter.PrintRatio("tint 1,000 graphics and restore: filter / plain loop", "BM_TintSubTree_AddColorFilter_Steady",
                        "BM_TintSubTree_PlainLoop", 6.0);
    benchmark::Shutdown();
    return 0;
}
