// Armatures in motion. The demo's loading screen (Open.prefab from demo/content, its splash
// character "regeng" playing "idle") at 1920 x 1080 on SDL's software renderer, a frame being
// the clock's advance and the drawing (goal: under 8 ms warm), side by side with the same
// screen whose armature stands still (the pose unchanged). And the animation update alone of
// 100 armatures of 30 bones each (goal: under 2 ms a frame), every bone moved, turned and
// scaled by its timelines, and a slot per bone changing display and colour.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/ui/DemoLoadingScreen.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/BaseFactory.h"
#include "engine/skeletal/SkeletonFile.h"
#include "engine/skeletal/World.h"

namespace {

using namespace engine;

// The path is relative to demo/content and does three jobs: it finds the file, picks the asset
// kind and goes to the decoder as the asset's path.
std::shared_ptr<Asset> Decode(const std::string& path) {
    std::string data = benchui::ReadFile(std::filesystem::path(QB_SOURCE_DIR) / "demo/content" / path);
    return AssetDecoder::Decode(AssetKindFromPath(path), path, Bytes(data.begin(), data.end()));
}

// The loading screen with its armature built from the demo's skeletal data, as a start-up shows it.
struct AnimatedLoadingScreen {
    // Members are destroyed in reverse order, so the world goes while the factory and the scene
    // holding its event dispatcher still exist. Keep the scene first.
    Scene scene;
    skeletal::BaseFactory factory;
    // Held by pointer because the world needs a dispatcher component, which exists only once the
    // constructor body has added it to the scene.
    std::unique_ptr<skeletal::World> world;
    Ref<skeletal::Armature> armature;

    AnimatedLoadingScreen() {
        Log::SetEcho(false);
        Screen::SetResolution(1920, 1080);
        // Both registrations come before Instantiate, so that the prefab's UI components and its
        // armature can be built from the template.
        ui::RegisterTemplateComponents();
        skeletal::Armature::RegisterTemplateFactory(factory);
        world = std::make_unique<skeletal::World>(scene.CreateObject("Starter")->AddComponent<skeletal::EventDispatcher>());
        auto root = scene.CreateUIObject("Canvas");
        root->AddComponent<Canvas>();
        auto scaler = root->AddComponent<CanvasScaler>();
        scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
        // At 1920 x 1080 both axes give the same scale, 1920 / 1280 = 1080 / 720 = 1.5, so the
        // canvas keeps its reference proportions.
        scaler->SetReferenceResolution({1280, 720});
        const std::string path = "Assets/Tovik/Res/Open/Open.prefab";
        auto tpl = ObjectTemplate::Parse(benchui::ReadFile(std::filesystem::path(QB_SOURCE_DIR) / "demo/content" / path), path);
        // Every reference is filled in before Instantiate. Most assets decode in one step; a
        // skeletal one is a manifest that names further files, so it is put together by hand
        // below.
        for (const auto& ref : tpl->ReferencedAssetPaths()) {
            if (AssetKindFromPath(ref) != AssetKind::Skeletal) {
                tpl->SetReference(ref, Decode(ref));
                continue;
            }
            std::string manifest = benchui::ReadFile(std::filesystem::path(QB_SOURCE_DIR) / "demo/content" / ref);
            auto data = SkeletalDataAsset::ParseManifest(manifest, ref);
            data->skeletonFile = std::make_shared<TextAsset>(
                benchui::ReadFile(std::filesystem::path(QB_SOURCE_DIR) / "demo/content" / data->skeletonPath), data->skeletonPath);
            for (auto& atlas : data->textureAtlases) {
                atlas.atlasFile = std::make_shared<TextAsset>(
                    benchui::ReadFile(std::filesystem::path(QB_SOURCE_DIR) / "demo/content" / atlas.atlasPath), atlas.atlasPath);
                // The cast leaves the texture null if the decoded asset is of another kind.
                atlas.texture = std::dynamic_pointer_cast<Texture2D>(Decode(atlas.texturePath));
            }
            tpl->SetReference(ref, data);
        }
        auto open = tpl->Instantiate(root);
        for (const char* p : {"Bitmap 2_1", "Img_Progress", "Bitmap 4_1", "Txt_Content", "UpdateProgress"}) open->Find(p)->SetActive(true);
        open->Find("Img_Progress")->GetComponent<Image>()->SetFillAmount(0.4f);
        open->Find("Txt_Content")->GetComponent<Text>()->SetText("初始化底层模块中...");
        // Kept so that LoadingScreenFrames can check that it plays, and stop it for the still
        // variant.
        armature = open->Find("regeng")->GetComponent<skeletal::Armature>();
    }
};

// Both variants build the same screen and run the same timed loop, the world's advance included,
// so their difference is the cost of a changing pose.
void LoadingScreenFrames(benchmark::State& state, bool animated) {
    AnimatedLoadingScreen s;
    // Checked for the still variant too: without a playing armature the animated figure would
    // silently measure a still screen.
    if (!s.armature || !s.armature->isPlaying()) {
        state.SkipWithError("the loading screen's armature does not play");
        return;
    }
    if (!animated) s.armature->Stop();
    OffscreenTarget target(1920, 1080);
    FrameRenderer drawer(target.renderer());
    // Untimed frames first, so that first-use work in drawing stays out of the warm figure.
    for (int i = 0; i < 3; ++i) drawer.DrawFrame();
    for (auto _ : state) {
        // A fixed step, so the poses drawn do not depend on how fast the machine runs.
        s.world->AdvanceTime(1.0f / 30.0f);
        drawer.DrawFrame();
    }
    state.counters["armatureSlots"] = static_cast<double>(drawer.stats().armatureSlots);
}
void BM_LoadingScreen_1920x1080_ArmatureAnimated(benchmark::State& state) { LoadingScreenFrames(state, true); }
void BM_LoadingScreen_1920x1080_ArmatureStill(benchmark::State& state) { LoadingScreenFrames(state, false); }
BENCHMARK(BM_LoadingScreen_1920x1080_ArmatureAnimated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadingScreen_1920x1080_ArmatureStill)->Unit(benchmark::kMillisecond);

// A chain of 30 bones, each moved, turned and scaled over 2 s in four keys, and a slot per
// bone that changes display and fades.
std::string ThirtyBones() {
    // The root bone has no parent and is written here, so the loop starts at 1 and can put a comma
    // before each bone and name bone i - 1 as its parent.
    std::string bones = R"({"name": "b0"})", slots, skin, boneTl, slotTl;
    for (int i = 1; i < 30; ++i) bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) + R"(", "transform": {"x": 12}})";
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        slots += std::string(i ? ", " : "") + R"({"name": "s)" + n + R"(", "parent": "b)" + n + R"("})";
        skin += std::string(i ? ", " : "") + R"({"name": "s)" + n + R"(", "display": [{"name": "a"}, {"name": "b"}]})";
        // Each timeline's durations must add up to the animation's 48 frames: 4 x 12 for moves and
        // turns, 2 x 24 for scale, and below 40 + 8 for display and 2 x 24 for colour. At 24
        // frames a second that is 2 s.
        boneTl += std::string(i ? ", " : "") + R"({"name": "b)" + n + R"(",
          "translateFrame": [{"duration": 12, "tweenEasing": 0, "y": 0}, {"duration": 12, "tweenEasing": 1, "y": 3}, {"duration": 12, "tweenEasing": 0, "y": -3}, {"duration": 12, "tweenEasing": 0, "y": 1}],
          "rotateFrame": [{"duration": 12, "tweenEasing": 0, "rotate": 0}, {"duration": 12, "tweenEasing": 0, "rotate": 8}, {"duration": 12, "tweenEasing": 0, "rotate": -8}, {"duration": 12, "tweenEasing": 0, "rotate": 2}],
          "scaleFrame": [{"duration": 24, "tweenEasing": 0, "x": 1, "y": 1}, {"duration": 24, "tweenEasing": 0, "x": 1.1, "y": 0.9}]})";
        // Display 0 shows for 40 frames and display 1 for the last 8, so each loop switches twice,
        // counting the wrap.
        slotTl += std::string(i ? ", " : "") + R"({"name": "s)" + n + R"(", "displayFrame": [{"duration": 40, "value": 0}, {"duration": 8, "value": 1}],
          "colorFrame": [{"duration": 24, "tweenEasing": 0, "value": {"aM": 100}}, {"duration": 24, "tweenEasing": 0, "value": {"aM": 60}}]})";
    }
    // A playTimes of 0 repeats the animation without end, so the armatures stay in motion however
    // many iterations are run.
    return R"({"name": "worm", "frameRate": 24, "armature": [{"name": "worm", "bone": [)" + bones + R"(], "slot": [)" + slots +
           R"(], "skin": [{"slot": [)" + skin + R"(]}], "animation": [{"name": "crawl", "duration": 48, "playTimes": 0, "bone": [)" +
           boneTl + R"(], "slot": [)" + slotTl + "]}]}]}";
}

void BM_AnimationUpdate_100Armatures30Bones(benchmark::State& state) {
    Log::SetEcho(false);
    Scene scene;
    skeletal::World world(scene.CreateObject("Starter")->AddComponent<skeletal::EventDispatcher>());
    // Parsed once, outside the timing, and handed to all 100 armatures.
    auto data = skeletal::SkeletonFile::Parse(ThirtyBones());
    for (int i = 0; i < 100; ++i) {
        auto arm = scene.CreateObject("worm" + std::to_string(i))->AddComponent<skeletal::Armature>();
        arm->Setup(data);
        arm->Play("crawl");
        // Each call advances the armatures added so far as well, so the offsets add up: the last
        // one stands at 0.013 x 99 = 1.287 s, the one before at 1.274 + 1.287 = 2.561 s, which is
        // 0.561 s into its second loop.
        world.AdvanceTime(0.013f * static_cast<float>(i));  // each at its own place in the loop
    }
    // Nothing is drawn here; one call updates all the armatures.
    for (auto _ : state) world.AdvanceTime(1.0f / 30.0f);
    // Written by hand as 100 armatures x 30 bones; change it together with either count.
    state.counters["bones"] = 3000;
}
BENCHMARK(BM_AnimationUpdate_100Armatures30Bones)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
