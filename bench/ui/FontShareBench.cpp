// Instantiating a dialog whose seven texts name one font asset (the UI font of the demo's
// shared bundle): the template path, where the texts share one font made from the asset, side
// by side with the way each text used to get its font, a font made from the asset's bytes per
// text. The figure to read: the ratio TemplateSharedFont / FontPerText (median).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/BytesAsset.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITemplates.h"

namespace {

constexpr int kTexts = 7;

std::string FontBytes() {
    std::ifstream in(engine::Font::kFallbackPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<engine::Asset> FontAsset(const std::string& data) {
    return engine::AssetDecoder::Decode(engine::AssetKind::Bytes, "Fonts/ui.bytes", engine::Bytes(data.begin(), data.end()));
}

void BM_TemplateSharedFont(benchmark::State& state) {
    const std::string data = FontBytes();
    if (data.empty()) return state.SkipWithError("no system font");
    engine::ui::RegisterTemplateComponents();
    std::string children;
    for (int i = 0; i < kTexts; ++i)
        children += std::string(i ? "," : "") + R"({"name": "T)" + std::to_string(i) +
                    R"(", "rect": {}, "components": [{"type": "Text", "text": "资源更新", "font": {"asset": "Fonts/ui.bytes"}}]})";
    auto tpl = engine::ObjectTemplate::Parse(R"({"root": {"name": "Dialog", "rect": {}, "children": [)" + children + "]}}",
                                             "Dialog.prefab");
    tpl->SetReference("Fonts/ui.bytes", FontAsset(data));
    engine::Scene scene;
    for (auto _ : state) {
        auto o = tpl->Instantiate();
        benchmark::DoNotOptimize(o->Find("T0")->GetComponent<engine::Text>()->font());
        engine::Scene::DestroyImmediate(o);
    }
}
BENCHMARK(BM_TemplateSharedFont)->Unit(benchmark::kMicrosecond);

void BM_FontPerText(benchmark::State& state) {
    const std::string data = FontBytes();
    if (data.empty()) return state.SkipWithError("no system font");
    auto asset = std::dynamic_pointer_cast<engine::BytesAsset>(FontAsset(data));
    engine::Scene scene;
    for (auto _ : state) {
        auto root = scene.CreateUIObject("Dialog");
        for (int i = 0; i < kTexts; ++i) {
            auto t = scene.CreateUIObject("T" + std::to_string(i), root)->AddComponent<engine::Text>();
            t->SetText("资源更新");
            t->SetFont(engine::Font::FromBytes("Fonts/ui.bytes", asset->bytes()));
        }
        benchmark::DoNotOptimize(root->Find("T0")->GetComponent<engine::Text>()->font());
        engine::Scene::DestroyImmediate(root);
    }
}
BENCHMARK(BM_FontPerText)->Unit(benchmark::kMicrosecond);

}  // namespace
