// LuaManager on a real Lua state in a real scene: Init with cjson and the switch-bound socket
// libraries, the entry script and its failures, the focus and destruction hooks, Clear, the
// looper driven by the frame loop, StartUpdate and the debugger's missing folder.
#include <lua.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/BindingsScene.h"
#include "engine/script/EngineBindings.h"
#include "engine/script/LuaError.h"
#include "shell/lua/LuaConst.h"
#include "shell/lua/LuaManager.h"
#include "tests/shell/lua/LuaHostTestSupport.h"

namespace {

using Framework::LuaManager;
using Entry = Framework::LuaManager::EntryState;
using luahost_test::WriteText;

// Record is a plain C function and cannot hold a reference to the fixture, so the calls are kept
// in a static list. It outlives each test, which is why SetUp empties it.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// record(...): the arguments, as tostring gives them, joined by ",".
int Record(lua_State* L) {
    // Arguments go through Lua's own tostring because lua_tostring gives a null pointer for nil
    // and booleans. So record('Main', 'Splash', nil, 0.5) is stored as "Main,Splash,nil,0.5".
    std::string line;
    // The count is taken before the loop, because the loop itself pushes values on the stack.
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (i > 1) line += ",";
        // The text belongs to the Lua string on the stack, so it is copied into the line before
        // that string is popped.
        line += lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    Calls().push_back(line);
    return 0;
}

class LuaHostManagerTest : public luahost_test::Folders {
protected:
    void SetUp() override {
        Folders::SetUp();
        Calls().clear();
        // Set before a test calls Init, so that a new state gets the engine bindings and record().
        // Tests that clear the manager and start it again rely on this too.
        LuaManager::BindHook = [](engine::script::LuaState& lua) {
            engine::script::BindApplication(lua);
        engine::BindScene(lua);
            lua_pushcfunction(lua.L(), &Record);
            lua_setglobal(lua.L(), "record");
        };
        object_ = scene_.CreateObject("Splash");
        // Init is left to the tests, as some change LuaConst or check the manager before it has a
        // state.
        manager_ = object_->AddComponent<LuaManager>();
    }
    void TearDown() override {
        // The scene goes first, while the script folders and the hook still exist, because
        // destroying the manager can still run Lua code. The hook is static and has to be reset
        // for other tests.
        scene_.Clear();
        LuaManager::BindHook = nullptr;
        Folders::TearDown();
    }

    void WriteMain(const std::string& code) { WriteText(BuiltIn("Main.lua"), code); }
    void InitAndStart() {
        manager_->Init();
        // The empty value reaches Main as nil and the percentage as 0.5, which is what the
        // recorded argument line shows.
        manager_->StartMain(object_, engine::Value(), 0.5f);
    }
    bool Logged(engine::LogType type, const std::string& text) const { return log_.Contains(type, text); }

    // Declared before the scene and so destroyed after it, which keeps the capture alive while the
    // scene is torn down.
    engine::LogCapture log_;
    engine::Scene scene_;
    engine::Ref<engine::SceneObject> object_;
    engine::Ref<LuaManager> manager_;
};

TEST_F(LuaHostManagerTest, InitOpensCjsonAndItsSafeVariantWithoutAFile) {
    manager_->Init();
    ASSERT_FALSE(manager_->IsClear());
    // Both variants are given the same broken text. The plain module raises an error, which pcall
    // catches, while the safe one returns nil and a message. They have to be two separate tables,
    // or one behaviour would replace the other.
    manager_->luaState->DoString(R"(
        local cjson = require('cjson')
        assert(cjson.encode({1, 2, 3}) == '[1,2,3]')
        assert(cjson.decode('{"a":"b"}').a == 'b')
        assert(not pcall(cjson.decode, '{bad'))
        local safe = require('cjson.safe')
        assert(safe ~= cjson)
        local value, err = safe.decode('{bad')
        assert(value == nil and type(err) == 'string')
        assert(package.loaded['cjson'] == cjson and package.loaded['cjson.safe'] == safe)
    )");
}

// Both JSON modules refuse text nested deeper than the shell's JSON bound with their usual
// error, and read anything up to it.
TEST_F(LuaHostManagerTest, CjsonRefusesNestingDeeperThanTheJsonBound) {
    manager_->Init();
    // Hands the C++ constant to the script, so the test follows the bound if it changes.
    manager_->luaState->DoString("maxDepth = " + std::to_string(engine::kMaxJsonDepth));
    // nested(3) is "[[[]]]", three arrays in each other. The script tries one level too many, then
    // a depth far above the bound, then exactly the bound. For the last, the loop steps inwards
    // maxDepth - 1 times and must arrive at the innermost, empty table.
    manager_->luaState->DoString(R"(
        local cjson, safe = require('cjson'), require('cjson.safe')
        local function nested(n) return string.rep('[', n) .. string.rep(']', n) end
        for _, n in ipairs({maxDepth + 1, 150000}) do
            local ok, err = pcall(cjson.decode, nested(n))
            assert(not ok and err:find('too many nested', 1, true), tostring(err))
            local value, serr = safe.decode(nested(n))
            assert(value == nil and serr:find('too many nested', 1, true), tostring(serr))
        end
        local t = cjson.decode(nested(maxDepth))
        for _ = 2, maxDepth do t = t[1] end
        assert(type(t) == 'table' and next(t) == nil)
        assert(safe.decode(nested(maxDepth)) ~= nil)
    )");
}

TEST_F(LuaHostManagerTest, SocketLibrariesArePreloadedOnlyUnderTheSwitch) {
    manager_->Init();
    manager_->luaState->DoString(R"(
        assert(package.preload['socket.core'] == nil and package.preload['mime.core'] == nil)
        assert(not pcall(require, 'socket.core') and not pcall(require, 'mime.core'))
    )");
    // Init refuses to run while a state exists, so the first one has to go before the second half.
    manager_->Clear();

    // The switch has to be set before Init, which looks at it when it registers the libraries.
    // Changing it later does not by itself alter the running state.
    LuaConst::openLuaSocket = true;
    manager_->Init();
    // Calling a function of each library shows that it really loads and is not just registered.
    // The eight bytes of 'quillbay' make two full groups of three and two bytes over, so the
    // base64 text ends in one "=".
    manager_->luaState->DoString(R"(
        local socket = require('socket.core')
        assert(type(socket.gettime) == 'function')
        local mime = require('mime.core')
        assert(mime.b64('quillbay') == 'cXVpbGxiYXk=')
    )");
}

TEST_F(LuaHostManagerTest, InitTwiceIsRefusedAndKeepsTheState) {
    manager_->Init();
    // The address is remembered to show that the refused second Init left the very same state in
    // place and did not build a new one.
    engine::script::LuaState* first = manager_->luaState.get();
    EXPECT_THROW(manager_->Init(), engine::InvalidOperationError);
    EXPECT_EQ(manager_->luaState.get(), first);
}

TEST_F(LuaHostManagerTest, StartMainRunsMainWithItsArgumentsAndKeepsTheFocusFunctions) {
    WriteMain(R"(
        function Main(splash, resource, percent) record('Main', splash.name, resource, percent) end
        function OnApplicationPause() record('pause') end
        function OnApplicationResume() record('resume') end
    )");
    InitAndStart();
    EXPECT_TRUE(Logged(engine::LogType::Log, "StartMain"));
    EXPECT_EQ(manager_->entryState(), Entry::Started);
    // Losing the focus maps to OnApplicationPause and gaining it to OnApplicationResume.
    manager_->OnApplicationFocus(false);
    manager_->OnApplicationFocus(true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Main,Splash,nil,0.5", "pause", "resume"}));
}

TEST_F(LuaHostManagerTest, DownloadedMainWinsOverTheBuiltInOne) {
    WriteMain("function Main() record('builtin') end");
    WriteText(Downloaded("Main.lua"), "function Main() record('downloaded') end");
    InitAndStart();
    // A single entry shows that the built-in file was not run as well.
    EXPECT_EQ(Calls(), std::vector<std::string>{"downloaded"});
}

TEST_F(LuaHostManagerTest, EntryFailuresAreReportedWithTheirTexts) {
    struct Case {
        const char* name;
        const char* main;  // nullptr: no Main.lua at all
        Entry state;
        const char* message;    // part of the error raised to the caller ("" when none is)
        const char* logged;     // a log line that must be there ("" when none)
    };
    const Case cases[] = {
        {"missing file", nullptr, Entry::FileFailed, "cannot open Main.lua", ""},
        {"syntax error", "function Main(\n  record(", Entry::FileFailed, "Main.lua:2:", ""},
        {"error while the file runs", "local t = nil\nt.x = 1", Entry::FileFailed, "Main.lua:2: attempt to index", ""},
        {"missing Main", "function NotMain() end", Entry::MainMissing, "", "Lua function Main not exists"},
        {"error in Main", "function Main()\n  error('lesson broke')\nend", Entry::MainFailed, "Main.lua:2: lesson broke", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the script of the round before, so that the row without a script really has
        // none. Removing a file that does not exist is no error.
        std::filesystem::remove(BuiltIn("Main.lua"));
        if (c.main) WriteMain(c.main);
        log_.Clear();
        Calls().clear();
        manager_->Init();
        std::string raised;
        std::string traceback;
        try {
            manager_->StartMain(object_, engine::Value(), 0.0f);
        } catch (const engine::script::LuaError& e) {
            // Both texts are copied out because the exception is gone after the handler. They stay
            // empty when StartMain returns normally.
            raised = e.what();
            traceback = e.Traceback();
        }
        EXPECT_EQ(manager_->entryState(), c.state);
        if (*c.message) {
            EXPECT_NE(raised.find(c.message), std::string::npos) << raised;
        } else {
            // An empty expected message means that nothing may be raised at all.
            EXPECT_EQ(raised, "");
        }
        if (*c.logged) {
            EXPECT_TRUE(log_.ContainsText(c.logged));
        }
        if (c.state == Entry::MainFailed) {
            EXPECT_NE(traceback.find("stack traceback:"), std::string::npos);
        }
        // Without Main started, focus changes reach nothing, and nothing more is looked up.
        manager_->OnApplicationFocus(false);
        manager_->OnApplicationFocus(true);
        EXPECT_FALSE(log_.ContainsText("Lua function OnApplicationPause not exists"));
        // Ends the round's state, since the next round's Init would otherwise be refused.
        manager_->Clear();
    }
}

TEST_F(LuaHostManagerTest, MissingFocusFunctionsAreLoggedAndCallNothing) {
    WriteMain("function Main() record('Main') end\nfunction OnApplicationPause() record('pause') end");
    InitAndStart();
    // The line is there before any focus change, which shows that StartMain looks the functions up
    // and later changes use what it found.
    EXPECT_TRUE(log_.ContainsText("Lua function OnApplicationResume not exists"));
    EXPECT_FALSE(log_.ContainsText("Lua function OnApplicationPause not exists"));
    // Gaining the focus has no function to call and is passed over, while the pause function that
    // was found still works.
    manager_->OnApplicationFocus(true);
    manager_->OnApplicationFocus(false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Main", "pause"}));
}

TEST_F(LuaHostManagerTest, ErrorInAFocusFunctionIsLoggedWithItsTraceback) {
    WriteMain("function Main() end\nfunction OnApplicationPause()\n  error('no pause')\nend\nfunction OnApplicationResume() record('resume') end");
    InitAndStart();
    // The engine calls this hook, so a script error must end in the log and not leave the method.
    // The next focus change has to work as usual.
    EXPECT_NO_THROW(manager_->OnApplicationFocus(false));
    manager_->OnApplicationFocus(true);
    bool traced = false;
    for (const auto& line : log_.Lines())
        if (line.type == engine::LogType::Exception && line.text.find("Main.lua:3: no pause") != std::string::npos)
            traced = line.stackTrace.find("stack traceback:") != std::string::npos;
    EXPECT_TRUE(traced);
    EXPECT_EQ(Calls(), std::vector<std::string>{"resume"});
}

TEST_F(LuaHostManagerTest, FocusBeforeStartMainCallsNothing) {
    WriteMain("function OnApplicationPause() record('pause') end\nfunction OnApplicationResume() record('resume') end");
    manager_->OnApplicationFocus(false);  // no state yet
    manager_->Init();
    // Loads the file directly and so defines both functions without StartMain. That they exist as
    // globals is not enough for a focus change to call them.
    manager_->luaState->DoFile("Main.lua");
    EXPECT_NO_THROW(manager_->OnApplicationFocus(false));
    EXPECT_NO_THROW(manager_->OnApplicationFocus(true));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LuaHostManagerTest, DestructionCallsOnApplicationQuitThenClears) {
    WriteMain("function Main() end\nfunction OnApplicationQuit() record('quit') end");
    InitAndStart();
    // Destroys the object within this call, so the quit function must have run by the next line.
    // It can run just while the state exists, so the manager has to call it before clearing.
    engine::Scene::DestroyImmediate(object_);
    EXPECT_EQ(Calls(), std::vector<std::string>{"quit"});
    EXPECT_FALSE(LuaManager::instance);
}

TEST_F(LuaHostManagerTest, DestructionAfterClearCallsNothing) {
    WriteMain("function Main() end\nfunction OnApplicationQuit() record('quit') end");
    InitAndStart();
    // With the state gone, the destruction below finds no quit function to call, although the
    // script defined one.
    manager_->Clear();
    EXPECT_TRUE(manager_->IsClear());
    manager_->Clear();  // again: nothing to do
    manager_->OnApplicationFocus(true);
    manager_->GC();
    engine::Scene::DestroyImmediate(object_);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LuaHostManagerTest, MissingOrFailingQuitFunctionStillClears) {
    WriteMain("function Main() end");
    InitAndStart();
    // Drops what starting logged, such as the lines about the missing focus functions, so that the
    // check below sees the destruction alone.
    log_.Clear();
    // Calls the hook directly and keeps the object alive, so the same manager can be started again
    // for the second half.
    manager_->OnDestroy();
    EXPECT_TRUE(manager_->IsClear());
    EXPECT_TRUE(log_.Lines().empty()) << log_.Lines().front().text;

    WriteMain("function Main() end\nfunction OnApplicationQuit() error('no goodbye') end");
    InitAndStart();
    engine::Scene::DestroyImmediate(object_);
    // The error must not escape from the destruction, but its text has to be found in the log.
    EXPECT_TRUE(log_.Contains(engine::LogType::Exception, "no goodbye") || log_.ContainsText("no goodbye"));
}

TEST_F(LuaHostManagerTest, ClearDestroysTheLooperAndTheState) {
    WriteMain("function Main() end");
    InitAndStart();
    ASSERT_TRUE(manager_->loop);
    // A second reference to the looper, because Clear empties the manager's own one and would
    // leave nothing to check.
    auto looper = manager_->loop;
    manager_->Clear();
    EXPECT_FALSE(manager_->luaState);
    EXPECT_FALSE(manager_->loop);
    // The destruction that Clear asked for is carried out here at the latest, so the kept
    // reference is checked after it and has to read as empty.
    scene_.FlushDestroyed();
    EXPECT_FALSE(looper);
}

TEST_F(LuaHostManagerTest, GcCollectsGarbageOfTheState) {
    manager_->Init();
    lua_State* L = manager_->luaState->L();
    // Leaves about 20000 small tables that nothing refers to. The count, which Lua gives in
    // kilobytes, must be lower after GC().
    manager_->luaState->DoString("garbage = {} for i = 1, 20000 do garbage[i] = {i} end garbage = nil");
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    manager_->GC();
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), before);
}

TEST_F(LuaHostManagerTest, LooperRaisesPerFrameFunctionsAndRoutinesOnTheFrameLoop) {
    // A simulated clock makes the run independent of real time. At ten frames a second, eight
    // frames cover 0.8 seconds, enough for the routine's wait of 0.5 to end.
    engine::Time::UseSimulatedClock(0.1);
    {
        engine::Player player(scene_);
        player.SetTargetFrameRate(10);
        // The looper hooks the player's fixed steps, so the manager is made while it runs.
        WriteMain(R"(
            updates, lates, fixed = 0, 0, 0
            function Main()
                coroutine.start(function() coroutine.wait(0.5) record('waited', updates) end)
            end
            function Update(dt) updates = updates + 1 end
            function LateUpdate() lates = lates + 1 end
            function FixedUpdate() fixed = fixed + 1 end
        )");
        InitAndStart();
        player.RunFrames(8);
        // Reads the counters while the state still exists, as clearing the scene below destroys
        // the manager. The fixed steps are just tested for being above zero, because their number
        // depends on the step length and not on the frame count.
        manager_->luaState->DoString("record('counts', updates, lates, fixed > 0)");
        // The looper hangs on the player, so it has to go before the player does at the end of
        // this block.
        scene_.Clear();
    }
    engine::Time::Reset();
    // Stops the test here if a record is missing, because the next lines index the list.
    ASSERT_EQ(Calls().size(), 2u);
    // Just the start is compared, since the exact frame in which the wait ends is not part of the
    // check.
    EXPECT_EQ(Calls()[0].rfind("waited,", 0), 0u) << Calls()[0];
    EXPECT_EQ(Calls()[1], "counts,8,8,true");
}

TEST_F(LuaHostManagerTest, StartUpdateCallsTheUpdateStarterWithTheSplash) {
    WriteText(BuiltIn("ResUpdate/ResUpdateStarter.lua"), "function StartUpdate(splash) record('update', splash.name) end");
    // Init is enough here. There is no Main.lua in this test, so StartUpdate must work without
    // StartMain.
    manager_->Init();
    manager_->StartUpdate(object_);
    EXPECT_EQ(Calls(), std::vector<std::string>{"update,Splash"});
    // The starter's function stays a global after the call and is not removed.
    manager_->luaState->DoString("assert(StartUpdate ~= nil)");
}

TEST_F(LuaHostManagerTest, OperationsWithoutAStateAreRefusedOrIgnored) {
    EXPECT_TRUE(manager_->IsClear());
    // Starting without a state is a mistake of the caller and raises an error. The calls below can
    // come at any time and have to do nothing instead.
    EXPECT_THROW(manager_->StartMain(object_, engine::Value(), 0.0f), engine::InvalidOperationError);
    EXPECT_NO_THROW(manager_->GC());
    EXPECT_NO_THROW(manager_->Clear());
    EXPECT_NO_THROW(manager_->OnApplicationFocus(false));
}

TEST_F(LuaHostManagerTest, DebuggerWithoutItsFolderWarnsAndRunsWithoutIt) {
    // Has to be set before Init, which acts on it. The debugger folder is still the unfilled
    // pattern here, so no such folder is found. Init warns and goes on, and the sockets stay
    // switched off.
    LuaConst::openLuaDebugger = true;
    manager_->Init();
    EXPECT_TRUE(log_.Contains(engine::LogType::Warning, "ZeroBraneStudio not install or LuaConst.zbsDir not right"));
    manager_->luaState->DoString("assert(DebugServerIp == nil)");
    EXPECT_FALSE(LuaConst::openLuaSocket);
}

TEST_F(LuaHostManagerTest, DebuggerFolderSetsTheServerAddressAndOpensSockets) {
    // The trailing slash is needed, as the file name is joined to the folder without one.
    LuaConst::zbsDir = root_ + "/mobdebug/";
    std::filesystem::create_directories(LuaConst::zbsDir);
    WriteText(LuaConst::zbsDir + "mobdebug.lua", "return 'debugger'");
    manager_->Init();
    // Called by hand after Init, so the socket libraries have to be added to a state that already
    // runs. The address becomes a global, and the folder becomes a place from which require finds
    // 'mobdebug'.
    manager_->OpenZbsDebugger("127.0.0.1");
    EXPECT_TRUE(LuaConst::openLuaSocket);
    manager_->luaState->DoString(R"(
        assert(DebugServerIp == '127.0.0.1')
        assert(require('mobdebug') == 'debugger')
        assert(package.preload['socket.core'] ~= nil)
    )");
    log_.Clear();
    // The quote in this address would end a Lua string around it, and the rest would run as code.
    // The address is refused with a log line, and the earlier one stays in force.
    manager_->OpenZbsDebugger("1'; os.exit(3) --");
    EXPECT_TRUE(log_.ContainsText("refused the debugger address"));
    manager_->luaState->DoString("assert(DebugServerIp == '127.0.0.1')");
}

}  // namespace
