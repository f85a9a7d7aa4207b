// The start-up component on a frame loop with the simulated clock, a recording host and an app
// package in a temporary folder: consent once across two runs, the identifier wait, the start
// sequence's groups and the hand-over to Main.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/assets/WorkerJobs.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Time.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/store/Settings.h"
#include "shell/lua/LuaConst.h"
#include "shell/lua/LuaManager.h"
#include "shell/res/FileConfig.h"
#include "shell/res/ResManager.h"
#include "shell/res/TovikResource.h"
#include "shell/start/Config.h"
#include "shell/start/Network.h"
#include "shell/start/commands/Starter.h"
#include "tests/support/TempDir.h"
#include "tests/support/host/RecordingHost.h"

namespace {

namespace fs = std::filesystem;
using Core::Config;

class StarterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        engine::HostMessageChannel::Reset();
        for (const char* sub : {"/persist", "/package"}) fs::create_directories(dir + sub);
        engine::AppFolders::Set(dir + "/persist", dir + "/package", dir + "/package");
        Framework::FileConfig::ResetFromFolders();
        Config::ResetDefaults();
        Framework::Network::SetInternetReachable(false);
        Framework::ResManager::instance()->Dispose();
        testsupport::WriteFile(dir + "/package/version.txt",
                               R"({"version":"1.2.0","resUrl":"http://res","resVersions":[]})");
        testsupport::WriteFile(dir + "/package/config.txt",
                               R"({"env":"prod","config":"","httpServer":{},"url":{}})");
    }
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
    }

    void Boot() {
        host = testhost::RecordingHost::Install("Starter");
        starterObject = scene.CreateObject("Starter");
        starter = starterObject->AddComponent<Starter>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 2'000'000 && !engine::WorkerJobs::AllWorkReturned(); ++k) std::this_thread::yield();
            player.RunFrame();
        }
    }
    bool FramesUntil(const std::function<bool()>& done, int max = 3000) {
        for (int i = 0; i < max && !done(); ++i) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    int HostCalls(const std::string& method) const {
        int n = 0;
        for (const auto& c : host->Calls()) n += c.method == method;
        return n;
    }

    engine::LogCapture log;
    testsupport::TempDir temp_{"starter"};
    std::string dir = temp_.str();
    engine::Scene scene;
    engine::Player player{scene};
    std::shared_ptr<testhost::RecordingHost> host;
    engine::Ref<engine::SceneObject> starterObject;
    engine::Ref<Starter> starter;
};

TEST_F(StarterTest, ConsentIsAskedOnceAcrossTwoRuns) {
    Boot();
    Frames(2);
    EXPECT_EQ(HostCalls("sendOpenPrivacy"), 1);
    EXPECT_EQ(HostCalls("initSDK"), 0);
    host->Send("73");
    Frames(2);
    EXPECT_EQ(HostCalls("initSDK"), 1);
    EXPECT_EQ(engine::Settings::GetInt("IsAgreePrivacy"), 1);
    scene.Clear();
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
    host->On("MyHostActivity", "initSDK").Sends("74$oaid^track^more", testhost::AfterSeconds(9));
    Frames(9 * 30 - 5);
    EXPECT_FALSE(starter->hasStartedApp());
    Frames(15 * 30);
    EXPECT_TRUE(starter->hasStartedApp());
    EXPECT_EQ(starter->startCount(), 1);
    EXPECT_EQ(Config::Oaid, "oaid");
    EXPECT_EQ(Config::HwTrackId, "track");
}

TEST_F(StarterTest, AfterTenSecondsTheTimeOutStartsTheSequenceAndALateIdentifierIsNotHeard) {
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    host->On("MyHostActivity", "initSDK").Sends("74$late^id", testhost::AfterSeconds(11));
    Frames(10 * 30 + 5);
    EXPECT_TRUE(starter->hasStartedApp());
    EXPECT_EQ(Config::Oaid, "");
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
    for (const Case& c : {Case{"a^b", "a", "b"}, Case{"whole", "whole", ""}, Case{"a^b^c", "a", "b"},
                          Case{"", "", ""}, Case{engine::Value(5), "", ""}, Case{"^b", "", "b"}}) {
        starter->OnGetOaid(c.msg);
        EXPECT_EQ(Config::Oaid, c.oaid);
        EXPECT_EQ(Config::HwTrackId, c.track);
    }
    EXPECT_EQ(starter->startCount(), 1);
}

TEST_F(StarterTest, DevModeRunsSevenGroupsAndWithoutServerMainStillRuns) {
    for (bool dev : {true, false}) {
        SCOPED_TRACE(dev);
        engine::Settings::SetInt("IsAgreePrivacy", 1);
        Boot();
        Config::IsDevMode = dev;
        starter->OnGetOaid(engine::Value("x"));
        ASSERT_TRUE(starter->startCommand());
        EXPECT_EQ(starter->startCommand()->groupCount(), dev ? 7 : 9);
        EXPECT_TRUE(FramesUntil([&] { return starter->startCommand()->status != Framework::Command::Status::Runing; }));
        EXPECT_EQ(starter->startCommand()->status, Framework::Command::Status::Success);
        if (dev) EXPECT_FALSE(starter->startContext()->latestVersion);
        else EXPECT_TRUE(starter->startContext()->latestVersion);
        // No Main.lua in the package: the hand-over tried and the Lua state exists.
        ASSERT_TRUE(Framework::LuaManager::instance.Get());
        EXPECT_FALSE(Framework::LuaManager::instance->IsClear());
        scene.Clear();
        engine::Settings::Close();
        Framework::TovikResource::ClearAll();
        Config::ResetDefaults();
        Framework::FileConfig::ResetFromFolders();
    }
}

TEST_F(StarterTest, ErrorsReachTheHostAndWarningsDoNot) {
    engine::Settings::SetInt("IsAgreePrivacy", 1);
    Boot();
    Frames(1);
    host->ClearCalls();
    engine::Log::Warning("just a warning");
    EXPECT_EQ(HostCalls("reportError"), 0);
    engine::Log::Exception("boom", "trace");
    EXPECT_EQ(HostCalls("reportError"), 1);
}

TEST_F(StarterTest, TogglingTheLogViewerTwiceRestoresTheSetting) {
    Boot();
    starter->ToggleLogReporterOpenState();
    EXPECT_EQ(engine::Settings::GetInt("Open_Log_Reporter"), 1);
    starter->ToggleLogReporterOpenState();
    EXPECT_EQ(engine::Settings::GetInt("Open_Log_Reporter"), 0);
}

}  // namespace
