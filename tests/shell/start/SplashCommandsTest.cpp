// The splash commands of the start: the loading screen shown from its template in a real
// bundle (the count-in sound, the versions, the first splash destroyed, the bar switched on
// 120 frames later), its review-mode path, the wait for the splash animation (a loop that ends
// within 30 frames, an animation that never ends a loop within the 60 frames of the wait) and
// the wait for the bar to stop. On a frame loop with the Scheduler on the simulated clock and
// the skeletal world advanced once a frame, as the app's armature factory does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/BundleWriter.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/EventDispatcher.h"
#include "engine/skeletal/SkeletonFile.h"
#include "engine/skeletal/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITemplates.h"
#include "shell/audio/AudioManager.h"
#include "shell/audio/AudioPlayer.h"
#include "shell/core/Config.h"
#include "shell/core/Scheduler.h"
#include "shell/core/StartContext.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/FileConfig.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResManager.h"
#include "shell/res/ResManagerUtil.h"
#include "shell/res/ResPathData.h"
#include "shell/res/TovikResource.h"
#include "shell/start/StartCommands.h"
#include "shell/ui/UILayer.h"
#include "shell/ui/UILayerManager.h"
#include "shell/update/SplashLoadingView.h"
#include "tests/engine/audio/TestWav.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Core::Config;
using Framework::Command;
using ResUpdate::ShowSplashCommand;
using ResUpdate::SplashLoadingView;

// The loading screen's children that the view looks up, with the component each carries.
const char* kLoadingTemplate = R"({"version": 1, "root": {"name": "Open", "children": [
  {"name": "Bitmap 2_1", "active": false, "components": [{"type": "Image"}]},
  {"name": "Img_Progress", "active": false, "components": [{"type": "Image"}]},
  {"name": "Bitmap 4_1", "active": false, "components": [{"type": "Image"}]},
  {"name": "Txt_Progress", "components": [{"type": "Text"}]},
  {"name": "Txt_Version", "components": [{"type": "Text"}]},
  {"name": "Txt_ResVersion", "components": [{"type": "Text"}]},
  {"name": "Txt_Content", "active": false, "components": [{"type": "Text"}]}]}})";

// 30 frames a second. "loop": one second, for ever; "long": ten seconds, for ever.
const char* kSplashSkeleton = R"({"name": "regeng", "frameRate": 30, "armature": [{"name": "regeng",
  "bone": [{"name": "root"}],
  "animation": [{"name": "loop", "duration": 30, "playTimes": 0, "bone": [{"name": "root",
                   "translateFrame": [{"duration": 15, "tweenEasing": 0, "x": 0}, {"duration": 15, "x": 10}]}]},
                {"name": "long", "duration": 300, "playTimes": 0, "bone": [{"name": "root",
                   "translateFrame": [{"duration": 300, "x": 0}]}]}]}]})";

class SplashCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        for (const char* sub : {"/persist", "/package", "/data"}) fs::create_directories(dir + sub);
        engine::AppFolders::Set(dir + "/persist", dir + "/package", dir + "/data");
        Framework::FileConfig::ResetFromFolders();
        Config::ResetDefaults();
        engine::AudioSystem::SetOutput(nullptr);
        engine::ui::RegisterTemplateComponents();
        starter = scene.CreateObject("Starter");
        starter->AddComponent<Framework::UILayerManager>();
        starter->AddComponent<Framework::Scheduler>();
        audio = starter->AddComponent<Framework::AudioManager>();
        world = std::make_unique<engine::skeletal::World>(starter->AddComponent<engine::skeletal::EventDispatcher>());
        player.SetLockstep(true);
        player.RunFrame();
        Framework::ResManager::instance()->Dispose();

        // The template and the sound in one bundle of the app package.
        auto paths = std::make_shared<Framework::ResPathData>();
        engine::BundleWriter w;
        w.Add(ShowSplashCommand::LoadingTemplatePath, engine::ToBytes(kLoadingTemplate));
        w.Add(ShowSplashCommand::SplashSoundPath, audiotest::ReadFile(audiotest::DemoAudio("m-count-0001.mp3")));
        for (const char* path : {ShowSplashCommand::LoadingTemplatePath, ShowSplashCommand::SplashSoundPath})
            paths->AddBundleName(path, "open.ab");
        w.Write(Framework::FileConfig::AppResPath + "/open.ab");
        Core::ResManagerUtil::ResetBundleSetting(paths, std::make_shared<Framework::ResDependData>(),
                                                 std::make_shared<Framework::AddonPackData>());
        context = std::make_shared<Start::StartContext>();
        context->splash = scene.CreateUIObject("Splash");
        Config::AppVersion = "1.2.0";
        Config::ResVersion = "1.2.0.3";
        Config::IsInAudit = false;  // the default is review mode until the audit status says otherwise
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& m : log.Lines()) std::printf("log %d: %s\n", static_cast<int>(m.type), m.text.c_str());
        if (audio) audio->Clear();
        context.reset();
        Framework::TovikResource::ClearAll();
        Framework::ResManager::instance()->Dispose();
        world.reset();
        scene.Clear();
        Config::ResetDefaults();
        engine::Time::Reset();
    }

    // One frame of the app: the components, then the skeletal world's clock.
    void Frame() {
        player.RunFrame();
        world->AdvanceTime(engine::Time::deltaTime());
    }
    // Frames until the command is done (at most max); how many were run, or -1.
    int FramesUntilDone(const std::shared_ptr<Command>& command, int max = 1000) {
        for (int i = 0; i < max; ++i) {
            if (command->status != Command::Status::Runing) return i;
            Frame();
        }
        return command->status != Command::Status::Runing ? max : -1;
    }
    static std::string TextOf(const engine::Ref<engine::SceneObject>& root, const std::string& path) {
        return root->Find(path)->GetComponent<engine::Text>()->text();
    }

    // A loading view over a screen with the splash armature playing `animation`.
    std::shared_ptr<SplashLoadingView> ViewPlaying(const std::string& animation) {
        auto root = scene.CreateUIObject("Open");
        for (const char* name : {"Bitmap 2_1", "Img_Progress", "Bitmap 4_1"}) scene.CreateUIObject(name, root)->AddComponent<engine::Image>();
        for (const char* name : {"Txt_Progress", "Txt_Version", "Txt_ResVersion", "Txt_Content"})
            scene.CreateUIObject(name, root)->AddComponent<engine::Text>();
        auto armature = scene.CreateUIObject("regeng", root)->AddComponent<engine::skeletal::Armature>();
        armature->Setup(engine::skeletal::SkeletonFile::Parse(std::string_view(kSplashSkeleton)));
        if (!animation.empty()) {
            EXPECT_TRUE(armature->Play(animation));
        }
        auto view = std::make_shared<SplashLoadingView>(root);
        context->loadingView = view;
        return view;
    }

    engine::LogCapture log;
    testsupport::TempDir temp_{"splash"};
    std::string dir = temp_.str();
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<engine::SceneObject> starter;
    engine::Ref<Framework::AudioManager> audio;
    std::unique_ptr<engine::skeletal::World> world;
    std::shared_ptr<Start::StartContext> context;
};

TEST_F(SplashCommandsTest, ShowSplashShowsTheLoadingScreenAndSwitchesTheBarOnAfter120Frames) {
    auto show = std::make_shared<ShowSplashCommand>();
    show->Start(engine::Value(context));
    // Loaded: the screen is on the View layer with the versions, the first splash is gone and
    // the count-in sound plays once.
    for (int i = 0; i < 100 && !context->loadingView; ++i) Frame();
    ASSERT_TRUE(context->loadingView) << "the template did not load";
    auto view = context->loadingView;
    auto instance = context->loadingInstance;
    ASSERT_TRUE(instance.IsAlive());
    EXPECT_EQ(instance->transform().parent().Get(),
              static_cast<engine::Transform*>(
                  Framework::UILayerManager::instance->GetLayer(Framework::UILayerName::View)->GetTransform().Get()));
    EXPECT_EQ(TextOf(instance, "Txt_Version"), "App: v1.2.0");
    EXPECT_EQ(TextOf(instance, "Txt_ResVersion"), "Res: v1.2.0.3");
    EXPECT_FALSE(context->splash.IsAlive());
    ASSERT_EQ(audio->playingSounds().size(), 1u);
    EXPECT_EQ(audio->playingSounds()[0]->GetAudioPath(), ShowSplashCommand::SplashSoundPath);
    ASSERT_TRUE(audio->playingSounds()[0]->audioSource());
    EXPECT_FALSE(audio->playingSounds()[0]->audioSource()->loop());
    // The template's handle is held for whoever takes it from the context.
    ASSERT_TRUE(context->loadingResource);
    EXPECT_EQ(context->loadingResource->url, ShowSplashCommand::LoadingTemplatePath);
    EXPECT_GE(context->loadingResource->referenceCount(), 1);
    // The bar stays off until the command completes.
    EXPECT_EQ(show->status, Command::Status::Runing);
    EXPECT_FALSE(instance->Find("Img_Progress")->activeSelf());
    EXPECT_FALSE(view->IsProgressing());

    const int frames = FramesUntilDone(show);
    EXPECT_EQ(show->status, Command::Status::Success);
    EXPECT_EQ(frames, ShowSplashCommand::ShowFrames) << "frames from the screen's first frame to the bar";
    EXPECT_TRUE(instance->Find("Img_Progress")->activeSelf());
    EXPECT_TRUE(instance->Find("Txt_Content")->activeSelf());
    EXPECT_EQ(TextOf(instance, "Txt_Content"), "初始化底层模块中...");
    EXPECT_TRUE(view->IsProgressing());
    EXPECT_EQ(view->toPercent(), 1.0f);
}

TEST_F(SplashCommandsTest, InReviewShowSplashOnlyLoadsAndHoldsTheTemplate) {
    Config::IsInAudit = true;
    auto show = std::make_shared<ShowSplashCommand>();
    show->Start(engine::Value(context));
    const int frames = FramesUntilDone(show, 100);
    ASSERT_GE(frames, 0);
    EXPECT_EQ(show->status, Command::Status::Success);
    ASSERT_TRUE(context->loadingResource);
    EXPECT_GE(context->loadingResource->referenceCount(), 1);
    EXPECT_FALSE(context->loadingView);
    EXPECT_FALSE(context->loadingInstance.IsAlive());
    EXPECT_TRUE(audio->playingSounds().empty());
    EXPECT_TRUE(context->splash.IsAlive()) << "the first splash stays";
}

TEST_F(SplashCommandsTest, AMissingTemplateStillDestroysTheSplashAndTheStartGoesOn) {
    Core::ResManagerUtil::ResetBundleSetting(std::make_shared<Framework::ResPathData>(),
                                             std::make_shared<Framework::ResDependData>(),
                                             std::make_shared<Framework::AddonPackData>());
    auto show = std::make_shared<ShowSplashCommand>();
    show->Start(engine::Value(context));
    ASSERT_GE(FramesUntilDone(show, 100), 0);
    EXPECT_EQ(show->status, Command::Status::Success);
    EXPECT_FALSE(context->loadingView);
    Frame();  // destroyed at the end of the frame
    EXPECT_FALSE(context->splash.IsAlive());
    EXPECT_TRUE(audio->playingSounds().empty());
    EXPECT_TRUE(log.ContainsText("could not be loaded"));
}

TEST_F(SplashCommandsTest, TheAnimationWaitEndsAtTheNextLoopOrAfterItsDelay) {
    struct Case {
        const char* animation;
        int minFrames, maxFrames;
        const char* what;
    };
    const Case cases[] = {
        {"loop", 1, 30, "a one-second loop ends the wait within 30 frames"},
        {"long", 60, 60, "a loop longer than the wait: the wait's 60 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = ViewPlaying(c.animation);
        // Part way into the animation, as at the start sequence's end.
        for (int i = 0; i < 7; ++i) Frame();
        auto wait = std::make_shared<ResUpdate::WaitForSplashAnimEndCommand>();
        EXPECT_EQ(wait->delayFrame, 60);
        wait->Start(engine::Value(context));
        EXPECT_EQ(wait->status, Command::Status::Runing);
        // The bar heads for two thirds.
        EXPECT_FLOAT_EQ(view->toPercent(), 0.6666667f);
        EXPECT_TRUE(view->IsProgressing());
        const int frames = FramesUntilDone(wait, 200);
        EXPECT_GE(frames, c.minFrames);
        EXPECT_LE(frames, c.maxFrames);
        EXPECT_EQ(wait->status, Command::Status::Success);
        // Done with the armature: later loops and frames change nothing.
        for (int i = 0; i < 70; ++i) Frame();
        EXPECT_EQ(wait->status, Command::Status::Success);
        engine::Scene::DestroyImmediate(view->gameObject());
    }
}

TEST_F(SplashCommandsTest, TheAnimationWaitEndsAtOnceWithoutAPlayingAnimation) {
    auto view = ViewPlaying("");  // never played
    auto wait = std::make_shared<ResUpdate::WaitForSplashAnimEndCommand>();
    wait->Start(engine::Value(context));
    EXPECT_EQ(wait->status, Command::Status::Success);
    EXPECT_FLOAT_EQ(view->toPercent(), 0.6666667f);
}

TEST_F(SplashCommandsTest, CloseSplashWaitsForTheBarToStop) {
    auto view = ViewPlaying("loop");
    // Still ticking: waits for the bar to reach its target.
    view->SetProgress(1, 2);
    auto close = std::make_shared<ResUpdate::CloseSplashCommand>();
    close->Start(engine::Value(context));
    EXPECT_EQ(close->status, Command::Status::Runing);
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "True"));
    const int frames = FramesUntilDone(close, 200);
    EXPECT_GT(frames, 20) << "half the bar at 0.02 a frame";
    EXPECT_EQ(close->status, Command::Status::Success);
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "OnProgressCompleted"));
    EXPECT_FALSE(view->IsProgressing());
    // Not ticking: done at once; it listens no longer.
    log.Clear();
    auto again = std::make_shared<ResUpdate::CloseSplashCommand>();
    again->Start(engine::Value(context));
    EXPECT_EQ(again->status, Command::Status::Success);
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "False"));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "OnProgressCompleted"));
    view->SetProgress(2, 2);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(std::count_if(log.Lines().begin(), log.Lines().end(), [](const auto& l) { return l.text == "OnProgressCompleted"; }), 1);
}

}  // namespace
