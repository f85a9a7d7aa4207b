// The file loader (DoFile, dofile, require), the per-frame looper and script routines.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaFileLoader.h"
#include "engine/script/LuaLooper.h"
#include "engine/script/LuaState.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using engine::script::LuaChunk;
using engine::script::LuaError;
using engine::script::LuaFileLoader;
using engine::script::LuaLooper;
using engine::script::LuaState;

// Writes scripts to a temporary folder or serves them from memory, then loads and runs them
// through the state's file loader; a second group drives Lua functions and routines frame by
// frame. Each lookup goes through the loader installed at that moment, so replacing it changes
// DoFile and require alike. The frame tests use a simulated clock of 0.1 s per frame, which makes
// the frame in which a routine resumes predictable. That clock is shared by the process, so the
// fixture resets it on both sides of a test.
TEST(LuaLoader, RequireAndDofileGoThroughTheLoader) {
    testsupport::TempDir dir("script");
    testsupport::WriteFile(dir.path() / "lib/util.lua", "local M = {} function M.twice(x) return 2 * x end return M");
    // The second require must return the very table of the first, which holds only if modules are
    // cached and the file is not run again.
    testsupport::WriteFile(dir.path() / "Main.lua", "local u = require('lib.util'); result = u.twice(21); again = require('lib.util') == u");
    testsupport::WriteFile(dir.path() / "helper.lua", "return 5, 6");
    LuaState s;
    s.AddSearchPath(dir.str() + "/?.lua");
    s.DoFile("Main.lua");
    s.DoString("assert(result == 42 and again)");
    s.DoString("local a, b = dofile('helper.lua'); assert(a == 5 and b == 6)");
    s.DoString("local f = loadfile('helper'); assert(select(2, f()) == 6)");
    // loadfile reports a missing file by returning nil and a message, while DoFile throws.
    s.DoString("local f, err = loadfile('nothing.lua'); assert(f == nil and err == 'cannot open nothing.lua')");
}

TEST(LuaLoader, MissingFilesAndModulesSayWhereTheyWereLooked_for) {
    testsupport::TempDir dir("script");
    LuaState s;
    s.AddSearchPath(dir.str() + "/?.lua");
    try {
        s.DoFile("Main.lua");
        // FAIL() records the failure and returns from the test without throwing, so the catch
        // below cannot swallow it.
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_STREQ(e.what(), "cannot open Main.lua");
    }
    try {
        s.Require("a.b");
        FAIL() << "no error";
    } catch (const LuaError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("module 'a.b' not found"), std::string::npos) << msg;
        EXPECT_NE(msg.find("no file '" + dir.str() + "/a/b.lua'"), std::string::npos) << msg;
    }
    // This file is found but does not compile, and require must say so instead of calling the
    // module not found.
    testsupport::WriteFile(dir.path() / "broken.lua", "return = 1");
    try {
        s.Require("broken");
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("error loading module 'broken'"), std::string::npos) << e.what();
    }
}

// A loader that serves files from memory before the search paths, and its own not-found text.
class MemoryLoader : public LuaFileLoader {
public:
    // Keys carry the .lua extension, because ReadFile adds it to the requested name before looking
    // it up.
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    std::optional<LuaChunk> ReadFile(const std::string& fileName) override {
        // Recorded before the extension is added, so a test sees the name exactly as the state
        // asked for it.
        asked.push_back(fileName);
        auto it = files.find(WithLuaExtension(fileName));
        // Names that are not in memory fall back to the ordinary search paths.
        if (it == files.end()) return FindInSearchPaths(fileName);
        // The "@" marks the chunk name as a file name, so Lua positions start with "mem/".
        return LuaChunk{engine::ToBytes(it->second), "@mem/" + it->first};
    }
    // Becomes part of the error text of a failed require; the line break and tab put it on an
    // indented line of its own.
    std::string FindFileError(const std::string& fileName) override { return "\n\tnot in memory: " + fileName; }
};

TEST(LuaLoader, AReplacementLoaderDecidesTheLookupAndTheChunkName) {
    LuaState s;
    auto loader = std::make_shared<MemoryLoader>();
    loader->files["ResUpdate/ResUpdateStarter.lua"] = "function StartUpdate() error('from starter') end";
    loader->files["a/b.lua"] = "return 'ab'";
    s.SetFileLoader(loader);
    s.DoFile("ResUpdate/ResUpdateStarter.lua");
    s.DoString("assert(require('a.b') == 'ab')");
    EXPECT_EQ(loader->asked.back(), "a/b");  // dots became slashes, no extension added
    try {
        // The error is raised long after loading, yet its position still names the memory file,
        // since Lua keeps the chunk name with the function.
        s.GetFunction("StartUpdate").Call();
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("mem/ResUpdate/ResUpdateStarter.lua:1: from starter"), std::string::npos) << e.what();
    }
    try {
        s.Require("zz");
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("not in memory: zz"), std::string::npos) << e.what();
    }

    // Wraps a callable as a loader; nullopt means the file does not exist. The name is compared as
    // given, so only "x.lua" is found.
    auto fromFunction = LuaFileLoader::FromFunction([](const std::string& name) -> std::optional<LuaChunk> {
        if (name == "x.lua") return LuaChunk{engine::ToBytes("value = 9"), ""};
        return std::nullopt;
    });
    // The loader is replaced on a state that is already in use, and the next DoFile goes to the
    // new one.
    s.SetFileLoader(fromFunction);
    s.DoFile("x.lua");
    s.DoString("assert(value == 9)");
}

class Looper : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(0.1);
        s.Start();
    }
    void TearDown() override { engine::Time::Reset(); }
    void Frame() {
        // The clock moves first so that Update and LateUpdate both see the times of the new frame.
        engine::Time::BeginFrame();
        looper.Update();
        looper.LateUpdate();
    }
    LuaState s;
    // Declared after s because it keeps working with that state: members are built in this order
    // and destroyed in reverse, so the state outlives the looper.
    LuaLooper looper{s};
};

TEST_F(Looper, CallsThePerFrameFunctionsThatExist) {
    Frame();  // nothing defined: nothing happens
    s.DoString(R"lua(
        calls = {}
        function Update(dt, unscaled) calls[#calls + 1] = "U"; lastDt, lastUnscaled = dt, unscaled end
        function LateUpdate() calls[#calls + 1] = "L" end
        function FixedUpdate(step) calls[#calls + 1] = "F"; lastStep = step end
    )lua");
    engine::Time::SetTimeScale(0.5f);
    // Scaled time is 0.1 * 0.5 = 0.05 while unscaled time stays 0.1. Frame() does not run
    // FixedUpdate, which is called separately below and therefore comes last in "U L F".
    Frame();
    looper.FixedUpdate();
    s.DoString(R"lua(
        assert(table.concat(calls, " ") == "U L F")
        assert(math.abs(lastDt - 0.05) < 1e-6 and math.abs(lastUnscaled - 0.1) < 1e-6)
        assert(math.abs(lastStep - 0.02) < 1e-6)
    )lua");
}

TEST_F(Looper, AnErrorInUpdateIsLoggedAndTheNextFrameRunsAgain) {
    engine::LogCapture log;
    // n is raised before the error, so n == 2 afterwards shows that Update was called again after
    // failing once.
    s.DoString("n = 0; function Update() n = n + 1; if n == 1 then error('first frame') end end", "@Game.lua");
    Frame();
    Frame();
    s.DoString("assert(n == 2)");
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0].type, engine::LogType::Exception);
    EXPECT_EQ(log.Lines()[0].text, "Game.lua:1: first frame");
    EXPECT_NE(log.Lines()[0].stackTrace.find("stack traceback"), std::string::npos);
}

TEST_F(Looper, RoutinesStepWaitOnScaledTimeAndStop) {
    // One frame runs before any routine starts, because the first frame of the clock adds no time;
    // from here on each frame counts for 0.1 s.
    Frame();
    // start runs the body at once up to its first pause, so "start xy" is noted at frame 0. step()
    // resumes one frame later, at 1, and step(3) three frames after that, at 4. The stopped
    // routine is ended before its first resume and must never write its note.
    s.DoString(R"lua(
        log = {}
        function note(s) log[#log + 1] = s .. "@" .. Frames end
        Frames = 0
        stepper = coroutine.start(function(a, b)
            note("start " .. a .. b)
            coroutine.step()
            note("step1")
            coroutine.step(3)
            note("step3")
        end, "x", "y")
        waiter = coroutine.start(function()
            coroutine.wait(1.0)
            note("waited")
        end)
        stopped = coroutine.start(function()
            coroutine.step()
            note("never")
        end)
        coroutine.stop(stopped)
    )lua");
    // Runs two frames past the expected end of the wait, so a late or repeated note would show up
    // in the log.
    for (int frame = 1; frame <= 12; ++frame) {
        // Set before the frame runs, so that notes written during it carry its number.
        s.DoString("Frames = " + std::to_string(frame));
        Frame();
    }
    // wait(1.0) at 0.1 s per frame: ten frames later.
    s.DoString("assert(table.concat(log, ',') == 'start xy@0,step1@1,step3@4,waited@10', table.concat(log, ','))");

    // Scaled time: at time scale 0.5 a one-second wait takes twice the frames.
    engine::Time::SetTimeScale(0.5f);
    // Begun after frame 12, the wait gains 0.1 * 0.5 = 0.05 s per frame and needs ten frames,
    // which ends it at frame 22.
    s.DoString("log = {}; coroutine.start(function() coroutine.wait(0.5) note('half') end)");
    for (int frame = 13; frame <= 24; ++frame) {
        s.DoString("Frames = " + std::to_string(frame));
        Frame();
    }
    s.DoString("assert(log[1] == 'half@22', log[1])");
}

TEST_F(Looper, AnErrorEndsOnlyItsRoutine) {
    engine::LogCapture log;
    s.DoString(R"lua(
        count = 0
        coroutine.start(function() coroutine.step() error("routine failed") end)
        coroutine.start(function() for i = 1, 3 do coroutine.step(); count = count + 1 end end)
    )lua",
               "@Routine.lua");
    // The first routine fails in frame 1 while the second counts in frames 1, 2 and 3. The fourth
    // frame shows that neither does anything more, so the log keeps its single line.
    for (int i = 0; i < 4; ++i) Frame();
    s.DoString("assert(count == 3)");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, engine::LogType::Exception);
    EXPECT_NE(log.Lines()[0].text.find("Routine.lua:3: routine failed"), std::string::npos) << log.Lines()[0].text;
    EXPECT_NE(log.Lines()[0].stackTrace.find("stack traceback"), std::string::npos);
    EXPECT_THROW(s.DoString("coroutine.wait(1)"), LuaError);  // outside a routine
}

TEST_F(Looper, AttachedToFrameEvents) {
    engine::Event<> update, late, fixed;
    s.DoString("u, l, f = 0, 0, 0; function Update() u = u + 1 end; function LateUpdate() l = l + 1 end; function FixedUpdate() f = f + 1 end");
    looper.Attach(update, late, fixed);
    update.Invoke();
    late.Invoke();
    fixed.Invoke();
    // The events are locals and are destroyed before the fixture's looper, so it is detached while
    // they still exist. The Invoke that follows must leave u at 1.
    looper.Detach();
    update.Invoke();
    s.DoString("assert(u == 1 and l == 1 and f == 1)");
}

}  // namespace
