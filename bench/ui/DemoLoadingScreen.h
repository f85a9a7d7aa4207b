/*
 * Builds a UI tree that is ready to draw from prefab files on disk. ReadFile feeds DemoTemplate,
 * which parses a prefab and attaches the assets it names, and LoadingScreen instantiates two such
 * templates under one canvas. Its constructor also changes static settings (log echo, screen
 * resolution, registered components), which stay changed after the object is gone.
 */
#pragma once
// The demo's loading screen with the select dialog over it, at 1920 x 1080 (Open.prefab and
// SelectView.prefab decoded from demo/content, as the bundles hold them), in a canvas scaled
// from 1280 x 720: what the UI and drawing benchmarks measure.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITemplates.h"

namespace benchui {

using namespace engine;

// A file that cannot be opened gives an empty string, not an error.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// References are followed one level deep: a decoded asset is attached as it is, without looking up
// what it refers to itself.
inline std::shared_ptr<ObjectTemplate> DemoTemplate(const std::string& assetPath) {
    std::filesystem::path content = std::filesystem::path(QB_SOURCE_DIR) / "demo/content";
    auto tpl = ObjectTemplate::Parse(ReadFile(content / assetPath), assetPath);
    for (const auto& ref : tpl->ReferencedAssetPaths()) {
        auto kind = AssetKindFromPath(ref);
        // Left unset: a skeletal asset also needs its skeleton and atlas files attached, which
        // this loop does not do.
        if (kind == AssetKind::Skeletal) continue;
        std::string data = ReadFile(content / ref);
        tpl->SetReference(ref, AssetDecoder::Decode(kind, ref, Bytes(data.begin(), data.end())));
    }
    return tpl;
}

// The scene is declared first and so destroyed last, after the two references into it.
struct LoadingScreen {
    Scene scene;
    Ref<Canvas> canvas;
    Ref<Text> percent;

    LoadingScreen() {
        Log::SetEcho(false);
        Screen::SetResolution(1920, 1080);
        ui::RegisterTemplateComponents();
        auto root = scene.CreateUIObject("Canvas");
        canvas = root->AddComponent<Canvas>();
        auto scaler = root->AddComponent<CanvasScaler>();
        scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
        // 1920 / 1280 and 1080 / 720 are both 1.5, so width and height ask for the same scale.
        scaler->SetReferenceResolution({1280, 720});
        root->AddComponent<GraphicRaycaster>();
        auto open = DemoTemplate("Assets/Tovik/Res/Open/Open.prefab")->Instantiate(root);
        // As during the start-up: the bar, its frame and the status line are shown.
        for (const char* path : {"Bitmap 2_1", "Img_Progress", "Bitmap 4_1", "Txt_Content", "UpdateProgress"})
            open->Find(path)->SetActive(true);
        open->Find("Img_Progress")->GetComponent<Image>()->SetFillAmount(0.4f);
        open->Find("Txt_Content")->GetComponent<Text>()->SetText("初始化底层模块中...");
        open->Find("Txt_Version")->GetComponent<Text>()->SetText("App: v1.0.0");
        open->Find("Txt_ResVersion")->GetComponent<Text>()->SetText("Res: v1.0.2");
        percent = open->Find("Txt_Progress")->GetComponent<Text>();
        // Instantiated after the loading screen under the same root, which makes it the later
        // sibling and puts it on top.
        auto dialog = DemoTemplate("Assets/Tovik/Res/View/System/SelectView.prefab")->Instantiate(root);
        dialog->Find("Dialog/Text")->GetComponent<Text>()->SetText("发现新的资源更新，大小为 12.5MB，是否立即下载？");
        // Lays everything out once, so that a benchmark's timed loop starts from a built draw
        // list.
        canvas->drawList();
    }
};

}  // namespace benchui
