// The demo app end to end: booted headless on the simulated clock against its content server
// (demo/server on a loopback TestServer, port chosen by the system), it walks every step and
// quits with 0; a server that fails one step makes it quit with 1 and name the step; without a
// server it skips the server steps and still quits with 0.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/Boot.h"
#include "engine/assets/WorkerJobs.h"
#include "engine/core/FrameSystems.h"
#include "engine/log/Log.h"
#include "tests/support/TestServer.h"
#include "engine/net/WebRequest.h"
#include "engine/store/Settings.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class DemoAppTest : public ::testing::Test {
protected:
    void TearDown() override {
        engine::Settings::Close();
    }

    // Boots the demo app and runs up to maxFrames frames. Before each frame the transfers in
    // flight and the asset workers are given the time they need (spinning with yield), so that
    // the simulated clock does not run ahead of them; the app's own pacing is switched off.
    int RunDemo(const std::optional<std::string>& server, int maxFrames = 300) {
        ScopedEnv serverEnv("QB_CONTENT_SERVER", server);
        ScopedEnv pace("QB_DEMO_PACE_US", std::string("0"));
        host::BootOptions options;
        options.appFolder = std::string(QB_SOURCE_DIR) + "/demo/app";
        options.dataFolder = data_;
        options.simulatedClock = true;
        host::Boot boot(options);
        host::Boot::LuaStart start = boot.StartLua();
        EXPECT_TRUE(start.canGoOn) << start.message;
        EXPECT_EQ(start.message, "");
        if (!start.canGoOn) return -1;
        engine::Player& player = boot.player();
        while (!player.quitRequested() && player.framesRun() < maxFrames) {
            if (!FinishBackgroundWork()) {
                ADD_FAILURE() << "transfers or asset workers did not finish";
                return -1;
            }
            player.RunFrame();
        }
        frames_ = player.framesRun();
        return player.quitRequested() ? player.exitCode() : -2;
    }

    static bool FinishBackgroundWork() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!engine::WorkerJobs::AllWorkReturned()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        while (engine::WebRequest::InFlightCount() > 0) {
            engine::FrameSystems::RunAll();
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    std::string Errors() const {
        std::string out;
        for (const auto& line : log_.Lines())
            if (line.type == engine::LogType::Error || line.type == engine::LogType::Exception) out += line.text + "\n";
        return out;
    }

    engine::LogCapture log_;
    testsupport::TempDir temp_{"demoapp"};
    std::string data_ = temp_.str();
    std::int64_t frames_ = 0;
};

TEST_F(DemoAppTest, WalksEveryStepAgainstTheContentServer) {
    testsupport::TestServer server(std::string(QB_SOURCE_DIR) + "/demo/server");
    EXPECT_EQ(RunDemo(server.Url("")), 0) << Errors();
    EXPECT_EQ(Errors(), "");
    EXPECT_LT(frames_, 300);

    for (const char* line : {
             "launch number 1",
             "demo: config: env dev, channel demo",
             "demo: catalogues: 31 assets, 1 add-on(s)",
             "demo: versions: 课程版本 1.0.0, 素材版本 1.0.0",
             "demo: text (synchronous): Assets/Lessons/Letters/words.txt, done at once: true, first line: 人 口 日 月 山",
             "demo: texture (asynchronous): 8x4",
             "demo: template (asynchronous): Assets/Tovik/Res/UI/Modules/CommonView/System/ConfirmView.prefab",
             "demo: template (synchronous, bundle with a dependency): Assets/Lessons/Letters/LetterCard.prefab",
             "demo: retained 4 handles",
             "demo: ui: ConfirmView on layer Warn of a 1280x720 canvas, its button clicked after the press animation",
             "demo: audio: prompt of 2.4 s heard to its end",
             "demo: content server http://127.0.0.1:",
             "demo: version: app 1.0.0, server 1.1.0 (newer), newest update 1.0.1",
             "demo: http: POST /echo echoed",
             "demo: download: words-extra.txt, 26 bytes, md5 346789088acbc9d687a93798bfd5c952 matches",
             "demo: garbage pass done: true",
             "goodbye",
         }) {
        EXPECT_TRUE(log_.ContainsText(line)) << line;
    }
    EXPECT_FALSE(log_.ContainsText("skipping"));

    // What reached the server: the version file, the echo with the JSON body, the download.
    EXPECT_EQ(server.Requests("/version.txt").size(), 1u);
    EXPECT_EQ(server.Requests("/files/words-extra.txt").size(), 1u);
    std::vector<testsupport::TestServer::Request> echo = server.Requests("/echo");
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].method, "POST");
    EXPECT_EQ(echo[0].BodyText(), R"({"lesson":"letters","word":"读书"})");
    EXPECT_EQ(echo[0].Header("Content-Type").value_or(""), "application/json;charset=utf-8");
}

TEST_F(DemoAppTest, AFailingServerStepEndsTheRunWithOne) {
    struct Case {
        const char* path;
        const char* step;
    };
    for (const Case& c : std::vector<Case>{
             {"/version.txt", "version.txt failed"},
             {"/echo", "POST /echo failed"},
             {"/files/words-extra.txt", "download failed"},
         }) {
        SCOPED_TRACE(c.path);
        log_.Clear();
        testsupport::TestServer server(std::string(QB_SOURCE_DIR) + "/demo/server");
        server.SetBehaviour(c.path, {.status = 500});
        EXPECT_EQ(RunDemo(server.Url("")), 1);
        const std::string errors = Errors();
        EXPECT_NE(errors.find("demo failed: "), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.step), std::string::npos) << errors;
        EXPECT_FALSE(log_.ContainsText("goodbye"));
    }
}

TEST_F(DemoAppTest, WithoutAServerSkipsTheServerStepsAndEndsWithZero) {
    EXPECT_EQ(RunDemo(std::nullopt), 0) << Errors();
    EXPECT_EQ(Errors(), "");
    EXPECT_TRUE(log_.ContainsText("demo: no QB_CONTENT_SERVER: skipping"));
    EXPECT_TRUE(log_.ContainsText("demo: garbage pass done: true"));
    EXPECT_FALSE(log_.ContainsText("demo: http:"));
    EXPECT_TRUE(log_.ContainsText("goodbye"));
}

}  // namespace
