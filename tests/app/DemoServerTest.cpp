// The demo's published updates: scripts/build-demo-server.sh publishes demo/updates with
// "quillbay pack publish" and signs them; an app package with the demo's version file and the
// public key it ships then takes both updates from a loopback server, and its version cache
// holds the updated script and bundle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/assets/WorkerJobs.h"
#include "engine/core/AppFolders.h"
#include "engine/core/FrameSystems.h"
#include "engine/core/Lockstep.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/net/WebRequest.h"
#include "engine/scene/Scene.h"
#include "shell/core/Scheduler.h"
#include "shell/res/FileConfig.h"
#include "shell/res/ResManager.h"
#include "shell/res/TovikResource.h"
#include "shell/core/Config.h"
#include "shell/core/Network.h"
#include "shell/core/StartContext.h"
#include "shell/update/CheckVersionCommand.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "shell/update/VersionSignature.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged, so bundles can be searched as well as text. A file that
// can't be opened gives an empty string, so a search for text in a missing file fails the
// expectation instead of throwing.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fixture for one app start against process-wide state: the clock, the app folders, the config and
// the headless answer are static, so SetUp puts them in a known state and TearDown clears what a
// later test could inherit. The player is built on the scene and so is declared after it, which
// also destroys it first.
class DemoServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"/site", "/package", "/persist", "/data", "/keys"}) fs::create_directories(temp.str() + sub);
        // The package is a copy because the publish script is given this folder to work on; the
        // source tree's demo/app is not handed to it.
        fs::copy_file(std::string(QB_SOURCE_DIR) + "/demo/app/version.txt", temp.path() / "package/version.txt");
        fs::copy(std::string(QB_SOURCE_DIR) + "/demo/app/Res", temp.path() / "package/Res", fs::copy_options::recursive);
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        // The folders point into the temp directory before FileConfig is reset from them; in the
        // other order it would start from the previous folders.
        engine::AppFolders::Set(temp.str() + "/persist", temp.str() + "/package", temp.str() + "/data");
        Framework::FileConfig::ResetFromFolders();
        Core::Config::ResetDefaults();
        Core::Config::IsInAudit = false;
        Framework::Network::SetInternetReachable(true);
        // Nobody is there to answer the update's question, so the answer is set beforehand.
        ResUpdate::UpdateResVersionCommand::HeadlessAnswer = "confirm";
        starter = scene.CreateObject("Starter");
        starter->AddComponent<Framework::Scheduler>();
        // One frame with the Scheduler in the scene, before any command starts.
        player.RunFrame();
        Framework::ResManager::instance()->Dispose();
    }
    void TearDown() override {
        // The captured log is printed only for a failed test, while the capture still holds it.
        if (HasFailure())
            for (const auto& m : log.Lines()) std::printf("log %d: %s\n", static_cast<int>(m.type), m.text.c_str());
        ResUpdate::UpdateResVersionCommand::HeadlessAnswer.clear();
        Framework::TovikResource::ClearAll();
        Framework::ResManager::instance()->Dispose();
        scene.Clear();
        Core::Config::ResetDefaults();
        engine::Time::Reset();
    }
    // Frames until done, each after the transfers in flight, the file workers and the other
    // threads' work have had the real time they need (bounded by two minutes per frame, which
    // only stops a hang).
    bool FramesUntil(const std::function<bool()>& done) {
        // The condition is tested before each frame, so one that already holds runs none. It is
        // called again for the result and must give the same answer when repeated.
        for (int i = 0; i < 400'000 && !done(); ++i) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            // Waiting here runs the frame systems but no player frame, so a slow download uses up
            // none of the 400,000 frames.
            while ((engine::WebRequest::InFlightCount() > 0 || !engine::WorkerJobs::AllWorkReturned() ||
                    engine::Lockstep::WorkInFlight() > 0) &&
                   std::chrono::steady_clock::now() < deadline) {
                engine::FrameSystems::RunAll();
                std::this_thread::yield();
            }
            player.RunFrame();
            std::this_thread::yield();
        }
        return done();
    }

    engine::LogCapture log;
    testsupport::TempDir temp{"demoserver"};
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<engine::SceneObject> starter;
};

TEST_F(DemoServerTest, ThePublishedUpdatesAreSignedAndLandInTheVersionCache) {
    testsupport::TestServer server(temp.str() + "/site");
    const std::string url = server.Url("");
    const std::string command = std::string(QB_SOURCE_DIR) + "/scripts/build-demo-server.sh " + QB_QUILLBAY + " " + temp.str() +
                                "/site " + url.substr(0, url.size() - (url.back() == '/')) + " " + temp.str() + "/keys " +
                                temp.str() + "/package >" + temp.str() + "/publish.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(temp.path() / "publish.log");
    EXPECT_TRUE(fs::exists(temp.path() / "package" / Framework::VersionSignature::PublicKeyFile));
    EXPECT_TRUE(fs::exists(temp.path() / "site/files/words-extra.txt")) << "the static files are served too";

    auto app = std::make_shared<Framework::Version>();
    app->Decode(ReadText(temp.path() / "package/version.txt"));
    // Done before the commands run and before LocalPath is read below as the cache folder.
    Framework::FileConfig::SetupPathByVersion(app->version);
    Core::Config::Urls = engine::Json::object({{"appVersionFile", server.Url("/version.txt")}});
    auto context = std::make_shared<Start::StartContext>();
    // The same object serves as app and local version: the app starts with just what its package
    // holds, no update taken yet.
    context->appVersion = app;
    context->localVersion = app;
    auto check = std::make_shared<ResUpdate::CheckVersionCommand>();
    check->Start(engine::Value(context));
    // The check must end before the update starts, as both work on the one context. Leaving Runing
    // says only that a command ended; the expectations below judge how.
    ASSERT_TRUE(FramesUntil([&] { return check->status != Framework::Command::Status::Runing; }));
    auto update = std::make_shared<ResUpdate::UpdateResVersionCommand>();
    update->Start(engine::Value(context));
    ASSERT_TRUE(FramesUntil([&] { return update->status != Framework::Command::Status::Runing; }));

    EXPECT_FALSE(log.ContainsText(ResUpdate::CheckVersionCommand::RefusedWarning));
    EXPECT_EQ(server.Requests("/version.txt.sig").size(), 1u);
    // One request for each package shows that both updates were fetched, the first not skipped in
    // favour of the second, and neither downloaded twice.
    EXPECT_EQ(server.Requests("/res/res_1.0.1.qba").size(), 1u);
    EXPECT_EQ(server.Requests("/res/res_1.0.2.qba").size(), 1u);
    EXPECT_EQ(Core::Config::ResVersion, "1.0.2");
    const fs::path cache = Framework::FileConfig::LocalPath;
    EXPECT_NE(ReadText(cache / "64/Lua/Demo/ContentVersion.lua").find("return \"1.0.2\""), std::string::npos);
    // The texts are looked for in the bundle's raw bytes, without loading it as an asset.
    const std::string bundle = ReadText(cache / "Res/lesson_letters.ab");
    EXPECT_NE(bundle.find("素材版本 1.0.2"), std::string::npos) << "the board's template of the second update";
    EXPECT_NE(bundle.find("水 火 木 金 土"), std::string::npos) << "the words of the first update stay";
    EXPECT_FALSE(fs::exists(cache / "Res/ui_common.ab")) << "only changed bundles are shipped";
}

}  // namespace
