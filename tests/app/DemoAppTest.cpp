// The demo app's services tour (QB_DEMO_TOUR=1; without it the demo is the lesson app, see
// DemoLessonTest) end to end: booted through the start-up component headless on the simulated
// clock against its content server (demo/server on a loopback TestServer, port chosen by the
// system, the app's start-up files pointed at it), it walks every step and quits with 0; a
// server that fails one step makes it quit with 1 and name the step; without a server it
// skips the server steps and still quits with 0.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Boot.h"
#include "engine/log/Log.h"
#include "engine/store/Settings.h"
#include "tests/app/AppCopy.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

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

    // Boots the demo app through the start-up component (consent given) and runs up to
    // maxFrames frames; the app's start-up files name the given server (or a closed port).
    int RunDemo(const std::optional<std::string>& server, int maxFrames = 400) {
        ScopedEnv serverEnv("QB_CONTENT_SERVER", server);
        ScopedEnv pace("QB_DEMO_PACE_US", std::string("0"));
        ScopedEnv tour("QB_DEMO_TOUR", std::string("1"));
        const std::string app = temp_ / ("app" + std::to_string(++runs_));
        apptest::CopyWithServer(std::string(QB_SOURCE_DIR) + "/demo/app", app, server.value_or("http://127.0.0.1:1"));
        host::BootOptions options;
        options.appFolder = app;
        options.dataFolder = data_;
        options.simulatedClock = true;
        options.agreePrivacy = true;
        testing::internal::CaptureStderr();  // the desktop host's lines
        int code = 0;
        {
            host::Boot boot(options);
            code = boot.Run(maxFrames);
            EXPECT_EQ(boot.startState().stage, host::Boot::Stage::InMain) << boot.runMessage();
            EXPECT_EQ(boot.startState().message, "");
            frames_ = boot.player().framesRun();
            if (!boot.player().quitRequested()) code = -2;
        }
        testing::internal::GetCapturedStderr();
        return code;
    }

    std::string Errors() const {
        std::string out;
        for (const auto& line : log_.Lines())
            if (line.type == engine::LogType::Error || line.type == engine::LogType::Exception) out += line.text + "\n";
        return out;
    }

    engine::LogCapture log_;
    testsupport::TempDir temp_{"demoapp"};
    std::string data_ = temp_ / "data";
    std::int64_t frames_ = 0;
    int runs_ = 0;
};

TEST_F(DemoAppTest, WalksEveryStepAgainstTheContentServer) {
    testsupport::TestServer server(std::string(QB_SOURCE_DIR) + "/demo/server");
    EXPECT_EQ(RunDemo(server.Url("")), 0) << Errors();
    // The one error of the run is the script error the demo makes on purpose.
    const std::string errors = Errors();
    const auto errorLines = std::count_if(log_.Lines().begin(), log_.Lines().end(), [](const auto& line) {
        return line.type == engine::LogType::Error || line.type == engine::LogType::Exception;
    });
    EXPECT_EQ(errorLines, 1) << errors;
    EXPECT_NE(errors.find("attempt to index local 'lesson' (a nil value)"), std::string::npos) << errors;
    // Its error report reached the server's /log: the form's fields in order.
    std::vector<testsupport::TestServer::Request> reports = server.Requests("/log");
    ASSERT_EQ(reports.size(), 1u) << errors;
    const std::string report = reports[0].BodyText();
    EXPECT_EQ(report.rfind("id=quillbayClient_dev&typ=log&data=1.0.0_", 0), 0u) << report;
    EXPECT_NE(report.find("attempt+to+index+local+%27lesson%27"), std::string::npos) << report;
    EXPECT_EQ(report.substr(report.size() - 17), "&appName=quillbay") << report;
    EXPECT_LT(frames_, 400);

    for (const char* line : {
             "launch number 1",
             "demo: config: env dev, channel demo",
             "demo: catalogues: 49 assets, 1 add-on(s)",
             "demo: versions: 课程版本 1.0.0, 素材版本 1.0.0",
             "demo: text (synchronous): Assets/Lessons/Letters/words.txt, done at once: true, first line: 人 口 日 月 山",
             "demo: texture (asynchronous): 160x160",
             "demo: template (asynchronous): Assets/Tovik/Res/UI/Modules/CommonView/System/ConfirmView.prefab",
             "demo: template (synchronous, bundle with a dependency): Assets/Lessons/Letters/LetterCard.prefab",
             "demo: retained 4 handles",
             "demo: ui: ConfirmView on layer Warn of a 1280x720 canvas, its button clicked after the press animation",
             "demo: audio: prompt of 2.4 s heard to its end",
             "demo: lesson: card tinted (1.0, 0.6, 0.2), tapped 1 time(s), word spoken for 0.9 s, card gone",
             "demo: shop: the parental gate is open in front of https://shop.quillbay.example/mall/letters",
             "demo: shop: nobody answered the gate in 1 s; the demo closed it and the shop stays shut",
             "demo: content server http://127.0.0.1:",
             "demo: version: app 1.0.0, server 1.1.0 (newer), newest update 1.0.1",
             "demo: a listener of message 60 (demo-error) reads a field of nil, on purpose",
             "demo: error report quillbayClient_dev sent to http://127.0.0.1:",
             "demo: http: POST /echo echoed",
             "demo: download: words-extra.txt, 26 bytes, md5 346789088acbc9d687a93798bfd5c952 matches",
             "demo: garbage pass done: true",
             "goodbye",
         }) {
        EXPECT_TRUE(log_.ContainsText(line)) << line;
    }
    EXPECT_FALSE(log_.ContainsText("skipping"));

    // What reached the server: the version file (read by the start sequence's version check,
    // then by the demo), the echo with the JSON body, the download.
    EXPECT_EQ(server.Requests("/version.txt").size(), 2u);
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
