// The start-up component on a frame loop with the simulated clock, a recording host and an app
// package in a temporary folder: consent once across two runs, the identifier wait, the start
// sequence's groups and the hand-over to Main; the fitting of the main camera to screens of
// several shapes, the first splash on the View layer, and the in-app log viewer with its panel
// in the canvases' draw lists.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/AppFolders.h"
#include "engine/core/Time.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/store/Settings.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "shell/lua/LuaConst.h"
#include "shell/audio/AudioManager.h"
#include "shell/core/Scheduler.h"
#include "shell/lua/LuaManager.h"
#include "shell/native/ErrorHandler.h"
#include "shell/native/NativeManager.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/ResManager.h"
#include "shell/res/TovikResource.h"
#include "shell/core/Config.h"
#include "shell/core/Network.h"
#include "engine/scene/BindingsScene.h"
#include "engine/script/LuaState.h"
#include "shell/start/BindingsStartup.h"
#include "shell/start/LogReporterView.h"
#include "shell/ui/BindingsUI.h"
#include "shell/start/StartCommands.h"
#include "shell/start/Starter.h"
#include "shell/ui/ScreenUtil.h"
#include "shell/ui/UILayerManager.h"
#include "shell/ui/UILayerName.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"
#include "tests/support/host/RecordingHost.h"

namespace {

namespace fs = std::filesystem;
using Core::Config;

// Fixture that every test here runs on. The code under test keeps much of its state in
// process-wide statics (settings, host bridge, configuration, resource handles), so SetUp and
// TearDown reset these around each test, while Boot creates the component on a fresh recording
// host. Tests that launch several times in one body have to repeat part of that clean-up
// themselves between launches.
class StarterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        // One frame advances the clock by 1/30 second, so the tests write seconds as frame counts:
        // n * 30 frames are n simulated seconds.
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        // Each frame waits for the file jobs and transfers in flight (no sleeping between frames).
        player.SetLockstep(true);
        engine::HostMessageChannel::Reset();
        for (const char* sub : {"/persist", "/package"}) fs::create_directories(dir + sub);
        // The folders are set before FileConfig resets itself from them; in the opposite order it
        // would still see the folders of an earlier test.
        engine::AppFolders::Set(dir + "/persist", dir + "/package", dir + "/package");
        Framework::FileConfig::ResetFromFolders();
        Config::ResetDefaults();
        // The sequence runs offline here, so what a test sees comes from the files in the
        // temporary package and not from a network.
        Framework::Network::SetInternetReachable(false);
        Framework::ResManager::instance()->Dispose();
        // Minimal package files for the start sequence. A test that needs another configuration
        // overwrites config.txt before the step that reads it.
        testsupport::WriteFile(dir + "/package/version.txt",
                               R"({"version":"1.2.0","resUrl":"http://res","resVersions":[]})");
        testsupport::WriteFile(dir + "/package/config.txt",
                               R"({"env":"prod","config":"","httpServer":{},"url":{}})");
    }
    // The scene is cleared first, so components are destroyed while the settings, the host and the
    // resource manager they may use are still in place. The static state is put back afterwards.
    void TearDown() override {
        scene.Clear();
        engine::Settings::Close();
        engine::HostBridge::Install(nullptr);
        engine::HostMessageChannel::Reset();
        Framework::TovikResource::ClearAll();
        Framework::ResManager::instance()->Dispose();
        Framework::Network::SetInternetReachable(true);
        Config::ResetDefaults();
        engine::Time::Reset();
        engine::Screen::Reset();
    }

    // Simulates one launch. The host is installed before the component is added, so calls made at
    // creation are recorded too. Each Boot brings a new host, so HostCalls counts from zero for
    // that launch; the scene should be cleared before booting again.
    void Boot() {
        host = testhost::RecordingHost::Install("Starter");
        starterObject = scene.CreateObject("Starter");
        starter = starterObject->AddComponent<Starter>();
    }
    void Frames(int n) { player.RunFrames(n); }
    // Tests the condition before each frame, so nothing runs if it already holds, and once more at
    // the end so that the last frame's effect counts. The default limit of 3000 frames is 100
    // simulated seconds; reaching it returns false instead of hanging.
    bool FramesUntil(const std::function<bool()>& done, int max = 3000) {
        for (int i = 0; i < max && !done(); ++i) Frames(1);
        return done();
    }
    // Counts recorded calls by method name alone, whatever the class or arguments; the comparison
    // adds 1 or 0.
    int HostCalls(const std::string& method) const {
        int n = 0;
        for (const auto& c : host->Calls()) n += c.method == method;
        return n;
    }

    engine::LogCapture log;
    // Declared before dir, which is initialised from its path; members are initialised in the
    // order of declaration.
    testsupport::TempDir temp_{"starter"};
    std::string dir = temp_.str();
    engine::Scene scene;
    // Holds on to the scene, so it must be declared after it: it is then built later and destroyed
    // earlier.
    engine::Player player{scene};
    std::shared_ptr<testhost::RecordingHost> host;
    engine::Ref<engine::SceneObject> starterObject;
    engine::Ref<Starter> starter;
};

// Covers both sides of the stored consent: the first launch must hold back initSDK until the host
// answers, and the second must find the answer in the settings.
TEST_F(StarterTest, ConsentIsAskedOnceAcrossTwoRuns) {
    Boot();
    Frames(2);
    EXPECT_EQ(HostCalls("sendOpenPrivacy"), 1);
    EXPECT_EQ(HostCalls("initSDK"), 0);
    // After this message the starter stores IsAgreePrivacy and calls initSDK, as the checks below
    // show.
    host->Send("73");
    Frames(2);
    EXPECT_EQ(HostCalls("initSDK"), 1);
    EXPECT_EQ(engine::Settings::GetInt("IsAgreePrivacy"), 1);
    scene.Clear();
    // Closing the settings makes the second launch open them again from the persist folder, so the
    // test proves that the consent was stored and not just held in memory.
    engine::Settings::Close();

    // The second launch goes straight to the SDKs.
    Boot();
    Frames(2);
    EXPECT_EQ(HostCalls("sendOpenPrivacy"), 0);
    EXPECT_EQ(HostCalls("initSDK"), 1);
}

TEST_F(StarterTest, AnIdentifierAfterNineSecondsStartsTheSequenceOnceWithItsPieces) {
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    // The reply arrives nine simulated seconds after initSDK, inside the ten-second wait. Of the
    // three pieces after the dollar sign, the first two are kept and "more" is dropped.
    host->On("MyHostActivity", "initSDK").Sends("74$oaid^track^more", testhost::AfterSeconds(9));
    // 265 frames are about 8.8 seconds, just short of the reply, so the sequence must still be
    // waiting.
    Frames(9 * 30 - 5);
    EXPECT_FALSE(starter->hasStartedApp());
    // Another 450 frames go well beyond the ten-second mark too. A start count of 1 therefore also
    // shows that the time-out does not start the sequence a second time.
    Frames(15 * 30);
    EXPECT_TRUE(starter->hasStartedApp());
    EXPECT_EQ(starter->startCount(), 1);
    EXPECT_EQ(Config::Oaid, "oaid");
    EXPECT_EQ(Config::HwTrackId, "track");
}

TEST_F(StarterTest, AfterTenSecondsTheTimeOutStartsTheSequenceAndALateIdentifierIsNotHeard) {
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    // The reply is set for eleven seconds, one second after the wait has ended.
    host->On("MyHostActivity", "initSDK").Sends("74$late^id", testhost::AfterSeconds(11));
    // 305 frames are about 10.2 seconds: the time-out has passed and the reply is still to come.
    Frames(10 * 30 + 5);
    EXPECT_TRUE(starter->hasStartedApp());
    EXPECT_EQ(Config::Oaid, "");
    // Now at 365 frames, about 12.2 seconds, the late reply has been sent. Neither the start count
    // nor the two identifiers may change.
    Frames(2 * 30);
    EXPECT_EQ(starter->startCount(), 1);
    EXPECT_EQ(Config::Oaid, "");
    EXPECT_EQ(Config::HwTrackId, "");
}

TEST_F(StarterTest, IdentifierPayloadsAreSplitAtTheCaret) {
    struct Case {
        engine::Value msg;
        std::string oaid, track;
    };
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    Frames(1);
    // The cases run on one starter, so each call must overwrite both values: "whole" has to clear
    // the "b" left by the case before it. A payload that is not a string, such as the number 5,
    // gives two empty values.
    for (const Case& c : {Case{"a^b", "a", "b"}, Case{"whole", "whole", ""}, Case{"a^b^c", "a", "b"},
                          Case{"", "", ""}, Case{engine::Value(5), "", ""}, Case{"^b", "", "b"}}) {
        starter->OnGetOaid(c.msg);
        EXPECT_EQ(Config::Oaid, c.oaid);
        EXPECT_EQ(Config::HwTrackId, c.track);
    }
    // The handler was called six times, but only the first call may start the sequence; the later
    // ones just update the identifiers.
    EXPECT_EQ(starter->startCount(), 1);
}

TEST_F(StarterTest, DevModeRunsSevenGroupsAndWithoutServerMainStillRuns) {
    for (bool dev : {true, false}) {
        SCOPED_TRACE(dev);
        engine::Settings::SetInt("IsAgreePrivacy", 1);
        Boot();
        // Set after Boot and before the identifier is delivered, because that delivery creates the
        // sequence whose groups are counted below.
        Config::IsDevMode = dev;
        starter->OnGetOaid(engine::Value("x"));
        ASSERT_TRUE(starter->startCommand());
        EXPECT_EQ(starter->startCommand()->groupCount(), dev ? 7 : 9);
        // Waits for the sequence to leave the running state, whether by success or failure; the
        // next line tells the two apart.
        EXPECT_TRUE(FramesUntil([&] { return starter->startCommand()->status != Framework::Command::Status::Runing; }));
        EXPECT_EQ(starter->startCommand()->status, Framework::Command::Status::Success);
        if (dev) EXPECT_FALSE(starter->startContext()->latestVersion);
        else EXPECT_TRUE(starter->startContext()->latestVersion);
        // No Main.lua in the package: the hand-over tried and the Lua state exists.
        ASSERT_TRUE(Framework::LuaManager::instance.Get());
        EXPECT_FALSE(Framework::LuaManager::instance->IsClear());
        // Both modes run inside one test, so the clean-up that TearDown does between tests is
        // repeated here. Without it, the second pass would find resource handles and settings from
        // the first.
        scene.Clear();
        engine::Settings::Close();
        Framework::TovikResource::ClearAll();
        Config::ResetDefaults();
        Framework::FileConfig::ResetFromFolders();
    }
}

TEST_F(StarterTest, TheStepsFilesAreReadAheadOfTheirSteps) {
    using Framework::TovikResource;
    using Framework::FileUtil;
    // Empty files are enough: the test asks whether they were read ahead, not what they hold.
    for (const char* name : {"Res/assetPathData.bytes", "Res/dependenciesData.bytes", "Res/addonPackageData.bytes"})
        testsupport::WriteFile(dir + "/package/" + name, "");
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    Frames(3);
    // While the host has not answered, the packaged files of the first steps have been read.
    ASSERT_FALSE(starter->hasStartedApp());
    for (const char* name : {"version.txt", "Res/assetPathData.bytes", "Res/dependenciesData.bytes",
                             "Res/addonPackageData.bytes"}) {
        SCOPED_TRACE(name);
        // Find looks up a handle and the test needs it to be there already; a finished one shows
        // that the file was requested and read before the sequence started.
        auto handle = TovikResource::Find(FileUtil::GetAppFileUrl(name));
        ASSERT_TRUE(handle);
        EXPECT_TRUE(handle->isDone);
    }
    // Nothing that depends on the version cache is read before the local version is known.
    EXPECT_FALSE(TovikResource::Find(ResUpdate::ShowSplashCommand::LoadingTemplatePath));
    // The second file that must not be requested yet. Both lookups are repeated with the opposite
    // expectation once the first group is done.
    EXPECT_FALSE(TovikResource::Find(
        FileUtil::GetLocalShareFileUrl(ResUpdate::RemoveUnuseAddonPackageData::LocalAddonPackagesDataPath)));

    starter->OnGetOaid(engine::Value("x"));
    // Steps frame by frame and stops as soon as the first group is finished. The exact check that
    // follows matters: had the sequence moved further, later steps could have requested these
    // files themselves and the read-ahead would not be proved.
    ASSERT_TRUE(FramesUntil([&] { return starter->startCommand()->currentIndex() >= 1; }));
    // The catalogues are installed at once; the loading screen's template and the add-on lists
    // are on their way while the local configuration is read.
    ASSERT_EQ(starter->startCommand()->currentIndex(), 1);
    EXPECT_TRUE(TovikResource::Find(ResUpdate::ShowSplashCommand::LoadingTemplatePath));
    EXPECT_TRUE(TovikResource::Find(
        FileUtil::GetLocalShareFileUrl(ResUpdate::RemoveUnuseAddonPackageData::LocalAddonPackagesDataPath)));
    EXPECT_TRUE(TovikResource::Find(FileUtil::GetAppFileUrl(ResUpdate::RemoveUnuseAddonPackageData::AddonDetailDataPath)));
    EXPECT_TRUE(FramesUntil([&] { return starter->startCommand()->status != Framework::Command::Status::Runing; }));
    EXPECT_EQ(starter->startCommand()->status, Framework::Command::Status::Success);
}

TEST_F(StarterTest, ErrorsReachTheHostAndWarningsDoNot) {
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    Frames(1);
    // Drops whatever was recorded during start-up, so the counts below belong to the two log calls
    // alone.
    host->ClearCalls();
    engine::Log::Warning("just a warning");
    EXPECT_EQ(HostCalls("reportError"), 0);
    engine::Log::Exception("boom", "trace");
    EXPECT_EQ(HostCalls("reportError"), 1);
}

TEST_F(StarterTest, TheManagersAreAttachedInOrderAndErrorsAlsoGoToTheLogServer) {
    testsupport::TestServer server;
    testsupport::WriteFile(dir + "/package/config.txt",
                           R"({"env":"prod","config":"","httpServer":{"logHttpServer":")" + server.Url("/log") + R"("},"url":{}})");
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    std::vector<std::string> kinds;
    for (const auto& c : starterObject->GetAllComponents()) {
        if (dynamic_cast<engine::Transform*>(c.Get())) continue;
        if (dynamic_cast<Starter*>(c.Get())) kinds.push_back("Starter");
        else if (dynamic_cast<Framework::UILayerManager*>(c.Get())) kinds.push_back("UILayerManager");
        else if (dynamic_cast<Framework::Scheduler*>(c.Get())) kinds.push_back("Scheduler");
        else if (dynamic_cast<Framework::AudioManager*>(c.Get())) kinds.push_back("AudioManager");
        else if (dynamic_cast<Framework::LuaManager*>(c.Get())) kinds.push_back("LuaManager");
        else if (dynamic_cast<Tovik::NativeManager*>(c.Get())) kinds.push_back("NativeManager");
        else if (dynamic_cast<Tovik::ErrorHandler*>(c.Get())) kinds.push_back("ErrorHandler");
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"Starter", "UILayerManager", "Scheduler", "AudioManager", "LuaManager",
                                               "NativeManager", "ErrorHandler"}));
    // Once the local configuration is read, an error goes to the host and to the log server.
    ASSERT_TRUE(FramesUntil([&] { return Config::HttpServers && Config::HttpServers->contains("logHttpServer"); }));
    host->ClearCalls();
    engine::Log::Error("a lesson failed");
    auto posted = [&] {
        for (const auto& r : server.Requests("/log"))
            if (r.BodyText().find("_a+lesson+failed_&appName=quillbay") != std::string::npos) return r.BodyText();
        return std::string();
    };
    ASSERT_TRUE(FramesUntil([&] { return !posted().empty(); }, 60));
    EXPECT_EQ(HostCalls("reportError"), 1);
    EXPECT_EQ(posted().rfind("id=quillbayClient_prod&typ=log&data=1.2.0_", 0), 0u) << posted();
}

// A host that itself logs an error while it takes an error report.
class ComplainingHost : public testhost::RecordingHost {
public:
    // Wraps the class that the recording host returns, so calls are still recorded and scripted as
    // usual. A class the recording host does not know stays null instead of being wrapped.
    std::unique_ptr<engine::HostClass> FindClass(const std::string& fullName) override {
        class Complaining : public engine::HostClass {
        public:
            Complaining(std::string name, std::unique_ptr<engine::HostClass> inner)
                : HostClass(std::move(name)), inner_(std::move(inner)) {}
            engine::HostResult Call(const std::string& method, const engine::HostArgs& args,
                                    engine::HostType result) override {
                // The inner call comes first, so the report is already recorded when the extra
                // error is logged. That error is logged while the starter is still inside its
                // report; if it were reported as well, each report would cause another without
                // end.
                engine::HostResult r = inner_->Call(method, args, result);
                if (method == "reportError") engine::Log::Error("the report could not be sent");
                return r;
            }

        private:
            std::unique_ptr<engine::HostClass> inner_;
        };
        auto inner = RecordingHost::FindClass(fullName);
        if (!inner) return nullptr;
        return std::make_unique<Complaining>(fullName, std::move(inner));
    }
};

TEST_F(StarterTest, AnErrorLoggedWhileAReportIsSentIsNotReportedAgain) {
    auto complaining = std::make_shared<ComplainingHost>();
    // Installed by hand because Boot would replace it with a plain recording host. The remaining
    // lines do what Boot does, and assigning host keeps HostCalls working.
    engine::HostBridge::Install(complaining);
    host = complaining;
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    starterObject = scene.CreateObject("Starter");
    starter = starterObject->AddComponent<Starter>();
    Frames(1);
    host->ClearCalls();
    engine::Log::Error("first");
    EXPECT_EQ(HostCalls("reportError"), 1);
    // The nested error is kept out of the reports only; it still reaches the log.
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "the report could not be sent"));
    // The next error is reported as usual.
    engine::Log::Error("second");
    EXPECT_EQ(HostCalls("reportError"), 2);
}

// The toggle changes two things that then part ways: the stored setting flips each time, while the
// viewer object, once made, stays for the run.
TEST_F(StarterTest, TogglingTheLogViewerTwiceRestoresTheSetting) {
    Boot();
    EXPECT_FALSE(starter->logReporterInstance());
    starter->ToggleLogReporterOpenState();
    EXPECT_EQ(engine::Settings::GetInt("Open_Log_Reporter"), 1);
    auto viewer = starter->logReporterInstance();
    EXPECT_TRUE(viewer);
    starter->ToggleLogReporterOpenState();
    EXPECT_EQ(engine::Settings::GetInt("Open_Log_Reporter"), 0);
    // Open for the rest of this run, and never a second one.
    EXPECT_EQ(starter->logReporterInstance(), viewer);
    // The third toggle leaves the setting at 1, which the launch at the end of the test relies on.
    starter->ToggleLogReporterOpenState();
    EXPECT_EQ(starter->logReporterInstance(), viewer);
    // The next launch opens it at creation, from the setting.
    scene.Clear();
    engine::Settings::Close();
    Boot();
    EXPECT_TRUE(starter->logReporterInstance());
}

// From 16:9 upwards the UI height is 720; on narrower screens it is 1280 divided by the aspect, so
// 1024 x 768 gives 1280 / 1.3333 = 960. The orthographic size is half that height times the units
// per pixel: 960 * 0.5 * 0.01 = 4.8. At 1.2 the height uses the real aspect, 1280 / 1.2 = 1066.67,
// although the preferred aspect is clamped to 4:3.
TEST_F(StarterTest, TheMainCameraAndTheScreenSizesFollowTheScreenShape) {
    struct Case {
        int width, height;
        float unitPerPixel;
        float orthographicSize;
        float preferAspect;
        float uiHeight;
    };
    // 2.0, 4:3, exactly 16:9 (the second formula), 2.4 (clamped to 20:9), 1.2 (clamped to 4:3),
    // and 2.0 with two hundredths of a unit per pixel.
    const Case cases[] = {
        {1440, 720, 0.01f, 3.6f, 2.0f, 720.0f},        {1024, 768, 0.01f, 4.8f, 1.3333334f, 960.0f},
        {1280, 720, 0.01f, 3.6f, 1.7777778f, 720.0f},  {1728, 720, 0.01f, 3.6f, 2.2222223f, 720.0f},
        {1200, 1000, 0.01f, 1280.0f / 1.2f * 0.005f, 1.3333334f, 1280.0f / 1.2f},
        {1440, 720, 0.02f, 7.2f, 2.0f, 720.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The resolution and the units per pixel have to be set before Boot, because the camera is
        // fitted when the component is created; no frame is run in this test.
        engine::Screen::SetResolution(c.width, c.height);
        Config::UnitPerPixel = c.unitPerPixel;
        Boot();
        engine::Camera* main = engine::Camera::main();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(main->orthographic());
        EXPECT_NEAR(main->orthographicSize(), c.orthographicSize, 1e-5f);
        EXPECT_FLOAT_EQ(Framework::ScreenUtil::PreferAspect, c.preferAspect);
        EXPECT_EQ(Framework::ScreenUtil::Width, static_cast<float>(c.width));
        EXPECT_EQ(Framework::ScreenUtil::Height, static_cast<float>(c.height));
        // The top-right corner of the preferred area, with the camera centred on the origin.
        const float aspect = static_cast<float>(c.width) / static_cast<float>(c.height);
        // The preferred area is as high as the screen and centred on it. For 1728 x 720 it is 720
        // * 20/9 = 1600 wide, leaving 64 pixels on each side, so its right edge is at 1664. For
        // 1200 x 1000 it is wider than the screen, and the edge lies at 1266.67, outside it.
        EXPECT_NEAR(Framework::ScreenUtil::PreferWidth, c.width * 0.5f * (1.0f + c.preferAspect / aspect), 0.01f);
        EXPECT_NEAR(Framework::ScreenUtil::PreferHeight, static_cast<float>(c.height), 0.01f);
        // The canvas is fitted too.
        EXPECT_NEAR(Framework::UILayerManager::instance->height(), c.uiHeight, 0.01f);
        // The camera goes with the scene. The check after this makes sure the next case gets a
        // newly fitted one and not the camera of the previous shape.
        scene.Clear();
        EXPECT_EQ(engine::Camera::main(), nullptr);
        Config::ResetDefaults();
    }
}

TEST_F(StarterTest, AMainCameraOfTheSceneIsFittedAndNoOtherIsMade) {
    engine::Screen::SetResolution(1024, 768);
    auto cameraObject = scene.CreateObject("Main Camera");
    // The tag is what makes this the main camera, and it is set before Boot so that the starter
    // finds it when it looks.
    cameraObject->SetTag("MainCamera");
    auto camera = cameraObject->AddComponent<engine::Camera>();
    camera->SetOrthographic(true);
    Boot();
    EXPECT_EQ(engine::Camera::main(), camera.Get());
    EXPECT_NEAR(camera->orthographicSize(), 4.8f, 1e-5f);
    // The UI camera and the scene's own one.
    EXPECT_EQ(engine::Camera::allCameras().size(), 2u);
}

// The splash image is scaled to the layer's height and keeps its proportions. The custom 400 x 300
// image on the 960 high layer grows by 3.2 to 1280 x 960, and on the 720 high layer by 2.4 to 960
// x 720. The width may exceed the layer: the built-in image becomes about 1707 wide at 4:3.
TEST_F(StarterTest, TheFirstSplashFillsTheViewLayerHeightAfterConsent) {
    auto customSplash = engine::ObjectTemplate::Parse(
        R"({"version": 1, "root": {"name": "Brand", "rect": {},
            "children": [{"name": "Image", "rect": {"sizeDelta": [400, 300], "anchoredPosition": [10, 20]},
                          "components": [{"type": "Image"}]}]}})",
        "Brand");
    struct Case {
        int width, height;
        bool custom;
        float imageWidth, imageHeight;
    };
    // The built-in splash's image is 1280 x 720; the layer is 720 high on wide screens and
    // 960 high at 4:3.
    for (const Case& c : {Case{1440, 720, false, 1280.0f, 720.0f}, Case{1024, 768, false, 1280.0f / 720.0f * 960.0f, 960.0f},
                          Case{1024, 768, true, 1280.0f, 960.0f}, Case{1440, 720, true, 960.0f, 720.0f}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.custom ? " custom" : " built-in"));
        engine::Screen::SetResolution(c.width, c.height);
        Boot();
        // Replaced after Boot but before the consent, since the template is used only once the
        // host has answered.
        if (c.custom) starter->splash = customSplash;
        Frames(2);
        // No consent yet: no splash.
        EXPECT_FALSE(starter->splashInstance());
        host->Send("73");
        Frames(2);
        auto splash = starter->splashInstance();
        ASSERT_TRUE(splash);
        auto view = Framework::UILayerManager::instance->GetLayer(Framework::UILayerName::View);
        EXPECT_EQ(splash->transform().parent().Get(), view->GetTransform().Get());
        auto image = splash->Find("Image");
        ASSERT_TRUE(image);
        engine::RectTransform* rect = image->rectTransform();
        EXPECT_NEAR(rect->rect().width, c.imageWidth, 0.01f);
        EXPECT_NEAR(rect->rect().height, c.imageHeight, 0.01f);
        // The local layout stays as the template has it.
        if (c.custom) {
            EXPECT_EQ(rect->anchoredPosition(), engine::Vector2(10.0f, 20.0f));
        }
        scene.Clear();
        // The consent given in this case is stored. Left in place, it would let the next case show
        // its splash before the answer, and the check for no splash would fail.
        engine::Settings::DeleteAll();
        engine::Settings::Close();
    }
}

TEST_F(StarterTest, TheLogViewerListsTheNewestLinesInAPanelOverEveryCanvas) {
    engine::Settings::SetInt("Open_Log_Reporter", 1);
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    auto viewer = starter->logReporterInstance();
    ASSERT_TRUE(viewer);
    auto view = viewer->GetComponent<Start::LogReporterView>();
    ASSERT_TRUE(view);
    Frames(2);
    // Fifty lines more than the viewer keeps, so the oldest ones must be dropped.
    const int total = static_cast<int>(Start::LogReporterView::MaxKeptLines) + 50;
    for (int i = 0; i < total; ++i) engine::Log::Info("line " + std::to_string(i));
    // Only the first line of a message with several lines is shown in its row.
    engine::Log::Warning("careful\nsecond line of the warning");
    // A long line is cut before the character that crosses 240 bytes: "ab" and 79 of its
    // 100 three-byte characters are kept (239 bytes).
    std::string longLine = "ab";
    for (int i = 0; i < 100; ++i) longLine += "字";
    engine::Log::Info(longLine);
    engine::Log::Error("网络异常");
    Frames(1);
    EXPECT_EQ(view->lines().size(), Start::LogReporterView::MaxKeptLines);
    const auto rows = view->rowTexts();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Start::LogReporterView::VisibleLines));
    EXPECT_EQ(rows.back(), "网络异常");
    EXPECT_EQ(rows[rows.size() - 2], longLine.substr(0, 239));
    EXPECT_EQ(rows[rows.size() - 3], "careful");
    EXPECT_EQ(rows[rows.size() - 4], "line " + std::to_string(total - 1));
    // The last three rows hold the warning, the long line and the error, which leaves VisibleLines
    // - 3 rows for numbered lines. They end at total - 1, so the first is total - (VisibleLines -
    // 3).
    EXPECT_EQ(rows.front(), "line " + std::to_string(total - Start::LogReporterView::VisibleLines + 3));
    // Lower bounds, because start-up may log lines of its own. As total is above MaxKeptLines, the
    // counter must also include lines that are no longer kept.
    EXPECT_GE(view->infoCount(), total);
    EXPECT_GE(view->errorCount(), 1);
    EXPECT_NE(view->titleText().find("errors " + std::to_string(view->errorCount())), std::string::npos);

    // Its canvas draws last, over the app's UI canvas, and its rows are in its draw list.
    auto canvas = viewer->GetComponent<engine::Canvas>();
    ASSERT_TRUE(canvas);
    const auto order = engine::Canvas::DrawOrder();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.back(), canvas.Get());
    int texts = 0, quads = 0;
    std::u32string shown;
    for (const auto& item : canvas->drawList().items) {
        if (item.kind == engine::DrawItem::Kind::Text) {
            ++texts;
            // Collects the code points of all text items into one string, so the search below
            // works on what is really drawn and not on the row texts.
            for (const auto& g : item.text.glyphs) shown.push_back(g.codepoint);
        } else {
            quads += static_cast<int>(item.quads.size());
        }
    }
    EXPECT_GE(texts, Start::LogReporterView::VisibleLines);
    EXPECT_GE(quads, 1);  // the panel
    EXPECT_NE(shown.find(U"网络异常"), std::u32string::npos);
}

TEST_F(StarterTest, TheLogViewerOpensOnceWhenTheLocalConfigurationSaysTest) {
    testsupport::WriteFile(dir + "/package/config.txt", R"({"env":"test","config":"","httpServer":{},"url":{}})");
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    // With no stored setting the viewer is absent at launch; it can appear only once the sequence
    // has read the local configuration.
    EXPECT_FALSE(starter->logReporterInstance());
    starter->OnGetOaid(engine::Value("x"));
    EXPECT_TRUE(FramesUntil([&] { return static_cast<bool>(starter->logReporterInstance()); }, 300));
    auto first = starter->logReporterInstance();
    // A direct second call must find the existing viewer and leave it alone. The count over the
    // root objects then rules out an extra viewer that the starter does not refer to.
    starter->TryStartupLogReporter();
    EXPECT_EQ(starter->logReporterInstance(), first);
    int viewers = 0;
    for (const auto& root : scene.RootObjects()) viewers += root->GetComponent<Start::LogReporterView>() ? 1 : 0;
    EXPECT_EQ(viewers, 1);
}

// Draws a real frame off screen and checks colours at chosen points, which covers the path from
// the canvases' draw lists to pixels.
TEST_F(StarterTest, TheFirstSplashAndTheLogViewerAreDrawn) {
    engine::Settings::SetInt("Open_Log_Reporter", 1);
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    Frames(2);
    ASSERT_TRUE(starter->splashInstance());
    engine::Log::Error("drawn error line");
    Frames(1);
    engine::OffscreenTarget target(engine::Screen::width(), engine::Screen::height());
    engine::FrameRenderer drawer(target.renderer());
    drawer.DrawFrame();
    const std::vector<std::uint8_t> pixels = target.Pixels();
    // Reads a pixel counted from the top left corner. Each pixel takes four bytes, of which the
    // first three are returned; coordinates are not checked against the target's size.
    auto at = [&](int x, int yFromTop) {
        const std::size_t i = (static_cast<std::size_t>(yFromTop) * target.width() + x) * 4;
        return std::array<int, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    // Allows a difference of 6 per channel, so that rounding in blending does not fail the test.
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(got[k] - want[k]) > 6) return false;
        return true;
    };
    // The built-in splash's image fills the 1280 x 720 screen below the panel.
    EXPECT_TRUE(near(at(640, 650), {41, 140, 158}));
    // The panel darkens the upper part: its colour over the splash, where no text is.
    const auto panel = at(1250, 380);
    EXPECT_TRUE(near(panel, {19, 41, 51})) << panel[0] << " " << panel[1] << " " << panel[2];
    // The rows' glyphs: the error line in red, somewhere in the panel.
    int red = 0;
    for (int y = 10; y < 396; ++y)
        for (int x = 10; x < 600; ++x) {
            const auto p = at(x, y);
            // Neither background can pass this test: the splash has 41 in the red channel and the
            // panel over it 19, both far below 180. White or grey text fails it too, as its green
            // and blue are as high as its red.
            red += p[0] > 180 && p[1] < 140 && p[2] < 140;
        }
    EXPECT_GT(red, 50);
}

TEST_F(StarterTest, ScriptsReachTheStarterThroughItsClass) {
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    // A Lua state of the test's own, with the scene, UI and start-up bindings added by hand, so
    // the script can run before the start sequence has begun.
    engine::script::LuaState lua;
    engine::BindScene(lua);
    Framework::BindUI(lua);
    Framework::BindStartup(lua);
    // Runs before the first frame, so the splash is set to nil before the starter would create
    // one. The checks below read the results on the C++ side, which shows that the script changed
    // the same object.
    lua.DoString(R"lua(
        local s = Starter.instance
        assert(tostring(s):find("^Starter:"), tostring(s))
        assert(s.gameObject.name == "Starter")
        assert(s.splash ~= nil and s.logReporter ~= nil)
        s:ToggleLogReporterOpenState()
        s:TryStartupLogReporter()
        -- Without a first splash the start goes on.
        s.splash = nil
    )lua");
    EXPECT_EQ(engine::Settings::GetInt("Open_Log_Reporter"), 1);
    EXPECT_TRUE(starter->logReporterInstance());
    EXPECT_FALSE(starter->splash);
    // The consent is already stored, so these frames go past the splash step: it logs a warning
    // and initSDK is still called.
    Frames(2);
    EXPECT_FALSE(starter->splashInstance());
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "Starter: there is no first splash template; the start goes on without it"));
    EXPECT_EQ(HostCalls("initSDK"), 1);
}

}  // namespace
