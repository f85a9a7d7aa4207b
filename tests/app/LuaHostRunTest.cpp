// `quillbay run` with Lua, through the Boot class and the real sub-command: the start-up
// component runs the whole start sequence headless on the simulated clock and hands over to
// the entry script, the exit code is the one the scripts give Engine.Application.Quit, bad
// entry scripts end with a clear message and exit code 1 (or go on after an error inside Main),
// a start that does not reach Main within the frame limit ends with 1, downloaded scripts of
// the app version win, and the demo app counts its launches across runs.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Boot.h"
#include "app/SubCommand.h"
#include "engine/log/Log.h"
#include "engine/store/Settings.h"
#include "shell/lua/LuaConst.h"
#include "shell/res/FileConfig.h"
#include "tests/app/AppCopy.h"

namespace fs = std::filesystem;

namespace {

// A bare app folder (only its entry script) has no loading screen, so the start sequence
// skips the splash waits and hands over within a few frames.
constexpr int kBareStartFrames = 4;
// The demo app shows its loading screen: 120 frames of splash, the splash animation's end and
// the steps between them, then the demo's own steps.
constexpr int kDemoFrames = 400;

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class LuaHostRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qb-luarun-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        app_ = root_ + "/app";
        data_ = root_ + "/data";
        fs::create_directories(app_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void WriteMain(const std::string& code) { WriteText(app_ + "/Resources/64/Lua/Main.lua", code); }

    // The run sub-command on the app folder, consent given; its stderr is kept in err_.
    int RunCommand(int frames) {
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand({"run", app_, "--data", data_, "--headless", "--simulated", "--agree-privacy",
                                              "--frames", std::to_string(frames)});
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }

    host::BootOptions Options() const {
        host::BootOptions o;
        o.appFolder = app_;
        o.dataFolder = data_;
        o.simulatedClock = true;
        o.agreePrivacy = true;
        return o;
    }

    engine::LogCapture log_;
    std::string root_, app_, data_, err_;
};

TEST_F(LuaHostRunTest, RunEndsWithTheCodeTheScriptsQuitWith) {
    // Without a loading screen Main gets no instance, the failed handle of the loading
    // template and a bar that never started.
    WriteMain(R"(
        function Main(splash, resource, percent)
            assert(splash == nil and resource.error ~= nil and percent == 0)
            coroutine.start(function() coroutine.wait(2) Engine.Application.Quit(7) end)
        end
    )");
    host::Boot boot(Options());
    EXPECT_EQ(boot.Run(1000), 7);
    EXPECT_EQ(boot.runMessage(), "");
    EXPECT_EQ(boot.startState().stage, host::Boot::Stage::InMain);
    EXPECT_EQ(boot.handOverFrame(), kBareStartFrames);
    // Two seconds at 30 frames per second after the hand-over.
    EXPECT_GE(boot.player().framesRun() - boot.handOverFrame(), 60);
    EXPECT_LE(boot.player().framesRun() - boot.handOverFrame(), 62);
}

TEST_F(LuaHostRunTest, FrameLimitEndsTheRunWithZeroAfterMainAndWithOneBefore) {
    WriteMain("function Main() end");
    EXPECT_EQ(RunCommand(kBareStartFrames + 5), 0) << err_;
    WriteMain("function Main() Engine.Application.Quit(3) end");
    EXPECT_EQ(RunCommand(100), 3);
    // The limit comes before the hand-over: the run fails and says where the start was.
    EXPECT_EQ(RunCommand(kBareStartFrames - 2), 1);
    EXPECT_NE(err_.find("quillbay run: the start did not reach Main within 2 frames: the start sequence was still running"),
              std::string::npos)
        << err_;
}

TEST_F(LuaHostRunTest, StartWithoutConsentEndsAtTheFrameLimitWithOne) {
    WriteMain("function Main() Engine.Application.Quit(0) end");
    host::BootOptions o = Options();
    o.agreePrivacy = false;
    testing::internal::CaptureStderr();  // the desktop host says that consent was not given
    int code = 0;
    std::string message;
    {
        host::Boot boot(o);
        code = boot.Run(50);
        message = boot.runMessage();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, "the start did not reach Main within 50 frames: privacy consent was not given "
                       "(answer the question at the terminal, or pass --agree-privacy)");
    EXPECT_FALSE(log_.ContainsText("StartMain"));
}

TEST_F(LuaHostRunTest, BadEntryScriptsEndWithAClearMessageOrGoOn) {
    struct Case {
        const char* name;
        const char* main;  // nullptr: no Main.lua
        int exitCode;
        const char* stderrText;
        const char* logText;
        bool traceback;  // the log holds a stack traceback
    };
    const Case cases[] = {
        {"no Main.lua", nullptr, 1, "Main.lua could not be run: cannot open Main.lua", "cannot open Main.lua", false},
        {"syntax error", "function Main(\n", 1, "Main.lua could not be run: Main.lua:", "Main.lua:2:", false},
        {"error while the file runs", "local x = nil\nx()", 1, "Main.lua could not be run: Main.lua:2:", "attempt to call", true},
        {"no Main", "function Start() end", 1, "Main.lua defines no global function Main", "Lua function Main not exists", false},
        {"error in Main", "function Main()\n  error('broken lesson')\nend", 0, "Main raised an error (the run goes on)",
         "broken lesson", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An app package (its scripts folder is there) whose entry script may be missing.
        fs::create_directories(app_ + "/Resources/64/Lua");
        fs::remove(app_ + "/Resources/64/Lua/Main.lua");
        if (c.main) WriteMain(c.main);
        log_.Clear();
        EXPECT_EQ(RunCommand(kBareStartFrames + 10), c.exitCode);
        EXPECT_NE(err_.find(c.stderrText), std::string::npos) << err_;
        EXPECT_TRUE(log_.ContainsText(c.logText));
        bool traced = false;
        for (const auto& line : log_.Lines())
            if (line.stackTrace.find("stack traceback:") != std::string::npos) traced = true;
        EXPECT_EQ(traced, c.traceback);
    }
}

TEST_F(LuaHostRunTest, DownloadedScriptsOfTheAppVersionWin) {
    WriteMain("function Main() Engine.Application.Quit(1) end");
    const std::string version = R"({"version": "1.4.0", "resUrl": "", "resVersions": []})";
    WriteText(app_ + "/version.txt", version);
    // What an earlier update of 1.4.0 left in the version cache: its version file (so that
    // this start is no new install) and a newer entry script.
    WriteText(data_ + "/AppCache/1.4.0/version.txt", version);
    WriteText(data_ + "/AppCache/1.4.0/64/Lua/Main.lua", "function Main() Engine.Application.Quit(2) end");
    host::Boot boot(Options());
    EXPECT_EQ(boot.Run(100), 2) << boot.runMessage();
    // The local-version step filled the version folders; the Lua host's folders followed.
    EXPECT_EQ(LuaConst::luaResDir, Framework::FileConfig::AppCache + "/1.4.0/64/Lua");
}

TEST_F(LuaHostRunTest, QuitFunctionRunsWhenTheBootEnds) {
    WriteMain(R"(
        function Main() end
        function OnApplicationQuit() Engine.Debug.Log('goodbye from Lua') end
    )");
    {
        host::Boot boot(Options());
        EXPECT_EQ(boot.Run(kBareStartFrames + 3), 0);
        EXPECT_EQ(boot.startState().stage, host::Boot::Stage::InMain);
        EXPECT_FALSE(log_.ContainsText("goodbye from Lua"));
    }
    EXPECT_TRUE(log_.ContainsText("goodbye from Lua"));
}

TEST_F(LuaHostRunTest, DemoAppRunsHeadlessAndCountsItsLaunches) {
    // The demo's start-up files name its server at the port scripts/demo.sh serves on: the
    // copy names a closed port instead, so that nothing a developer serves there answers.
    app_ = root_ + "/demo-app";
    apptest::CopyWithServer(std::string(QB_SOURCE_DIR) + "/demo/app", app_, "http://127.0.0.1:1");
    EXPECT_EQ(RunCommand(kDemoFrames), 0) << err_;
    EXPECT_TRUE(log_.ContainsText("launch number 1"));
    EXPECT_TRUE(log_.ContainsText("lesson: screen home")) << "the lesson app's home screen";
    log_.Clear();
    EXPECT_EQ(RunCommand(kDemoFrames), 0) << err_;
    EXPECT_TRUE(log_.ContainsText("launch number 2"));
    engine::Settings::Close();
}

}  // namespace

namespace {

// The resource garbage pass started from a script collects the Lua state too: a value held only
// by a weak table is gone when the pass calls back.
TEST_F(LuaHostRunTest, ScriptGarbagePassCollectsTheLuaState) {
    WriteMain(R"(
        local weak = setmetatable({}, { __mode = 'v' })
        function Main()
            collectgarbage('stop')
            weak[1] = {}
            Framework.GCManager.instance:GC(function()
                Engine.Application.Quit(weak[1] == nil and 3 or 4)
            end)
        end
    )");
    host::Boot boot(Options());
    EXPECT_EQ(boot.Run(100), 3) << boot.runMessage();
}

}  // namespace
