// References to Lua values, calls into Lua with tracebacks, and delegates made from Lua
// functions.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/script/Class.h"
#include "engine/script/LuaDelegate.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"

namespace {

using engine::script::LuaError;
using engine::script::LuaFunctionRef;
using engine::script::LuaState;
using engine::script::LuaTableRef;

// Tests the C++ side of the Lua bridge: handles to functions and tables, calls and their errors,
// and delegates in both directions. Each test opens its own state, runs a chunk that defines
// globals, fetches them as handles and calls them through Call, Invoke or a delegate. A failure in
// Lua arrives as a LuaError that keeps the message apart from the traceback. Handles may be
// released early or outlive their state, and then compare equal to an absent one. Global turns off
// the warning for a missing function.
LuaFunctionRef Global(LuaState& s, const char* name) { return s.GetFunction(name, false); }
LuaTableRef Table(LuaState& s, const char* name) { return s.GetTable(name); }

TEST(LuaReferences, EqualityFollowsTheLiveValue) {
    LuaState s;
    s.DoString("f = function() end; g = function() end; t = {}");
    const LuaFunctionRef f1 = Global(s, "f"), f2 = Global(s, "f"), g = Global(s, "g");
    LuaFunctionRef released = Global(s, "f");
    released.Release();
    // Copied after the release, so the copy starts out dead; it must compare as absent just like
    // its source.
    const LuaFunctionRef copyOfReleased = released;
    const LuaTableRef t1 = Table(s, "t"), t2 = Table(s, "t");
    LuaTableRef gone = Table(s, "t");
    gone.Release();

    struct Case {
        const char* what;
        bool equal;
        bool expected;
    };
    const Case cases[] = {
        {"same handle", f1 == f1, true},
        {"two handles, same function", f1 == f2, true},
        {"different functions", f1 == g, false},
        {"released vs live", released == f1, false},
        {"released vs absent", released == LuaFunctionRef(), true},
        {"copy of a released handle is absent", copyOfReleased == LuaFunctionRef(), true},
        {"absent vs absent", LuaFunctionRef() == LuaFunctionRef(), true},
        {"tables: same value", t1 == t2, true},
        {"tables: released vs absent", gone == LuaTableRef(), true},
        {"tables: live vs absent", t1 == LuaTableRef(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.equal, c.expected) << c.what;
}

TEST(LuaReferences, RegistryCountIsBalancedAndReleaseAfterCloseIsSafe) {
    // Held by pointer so that the state can be closed halfway through the test.
    auto s = std::make_unique<LuaState>();
    s->DoString("f = function() end");
    // Later counts are taken relative to this one, as the state may hold references of its own.
    const long before = s->LiveRefCount();
    {
        std::vector<LuaFunctionRef> refs;
        // Fetching the same function again takes a new reference each time, so 100 fetches add
        // 100, while copying a handle below adds none.
        for (int i = 0; i < 100; ++i) refs.push_back(Global(*s, "f"));
        EXPECT_EQ(s->LiveRefCount(), before + 100);
        std::vector<LuaFunctionRef> copies = refs;  // copies share handles
        EXPECT_EQ(s->LiveRefCount(), before + 100);
    }
    // Both vectors are gone here, and a shared reference is given back only once, so the count
    // returns exactly to its start.
    EXPECT_EQ(s->LiveRefCount(), before);

    LuaFunctionRef survivor = Global(*s, "f");
    LuaTableRef table = s->GetTable("_G");
    s.reset();  // the state closes while references are still held
    EXPECT_FALSE(survivor.IsLive());
    EXPECT_TRUE(survivor == LuaFunctionRef());
    // Releasing has to cope with a state that no longer exists, as the destructors at the end of
    // the test must too.
    survivor.Release();
    table.Release();
    // There is no Lua left to run, so the error is InvalidOperationError and not LuaError.
    EXPECT_THROW(survivor.Call(), engine::InvalidOperationError);
}

TEST(LuaCalls, ErrorsKeepFileLineAndTraceback) {
    LuaState s;
    s.DoString(R"lua(
        local function inner(x) error("boom " .. x) end
        function outer(x) inner(x) end
        function bad() local t = nil; return t.field end
        function throwsTable() error({code = 7}) end
    )lua",
               "@Main.lua");
    try {
        Global(s, "outer").Call(std::string("now"));
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_STREQ(e.what(), "Main.lua:2: boom now");
        EXPECT_NE(e.Traceback().find("stack traceback:"), std::string::npos);
        EXPECT_NE(e.Traceback().find("Main.lua:3"), std::string::npos) << e.Traceback();
        EXPECT_EQ(e.Kind(), std::string("LuaException"));
    }
    try {
        Global(s, "bad").Call();
        FAIL() << "no error";
    } catch (const LuaError& e) {
        // Only the start is compared, because the wording after it differs between Lua versions.
        EXPECT_NE(std::string(e.what()).find("Main.lua:4: attempt to index"), std::string::npos) << e.what();
    }
    // The error value is a table with no text of its own, and still has to arrive as a LuaError.
    EXPECT_THROW(Global(s, "throwsTable").Call(), LuaError);
    // Three failed calls must leave nothing on the Lua stack, or it would grow with every error.
    EXPECT_EQ(s.Top(), 0);

    try {
        s.DoString("local x = = 1", "@Broken.lua");
        FAIL() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("Broken.lua:1:"), std::string::npos) << e.what();
        // A syntax error stops the chunk while it is being loaded; nothing has run, so there is no
        // call stack to show.
        EXPECT_TRUE(e.Traceback().empty());
    }
}

TEST(LuaCalls, ResultsConvertAndMismatchesAreReported) {
    LuaState s;
    s.DoString("function add(a, b) return a + b end; function name() return 'q' end");
    EXPECT_EQ(engine::script::Invoke<int>(Global(s, "add"), 2, 3), 5);
    EXPECT_EQ(engine::script::Invoke<std::string>(Global(s, "name")), "q");
    EXPECT_THROW(engine::script::Invoke<int>(Global(s, "name")), engine::InvalidCastError);
    // The result that failed to convert has to be popped as well.
    EXPECT_EQ(s.Top(), 0);
}

TEST(LuaCalls, MissingGlobalFunctionIsLoggedOnce) {
    LuaState s;
    engine::LogCapture log;
    EXPECT_FALSE(s.GetFunction("Main"));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Lua function Main not exists"));
    // Empties the capture, so the next check sees only what the quiet lookup might log.
    log.Clear();
    EXPECT_FALSE(s.GetFunction("Other", false));
    EXPECT_TRUE(log.Lines().empty());
    s.DoString("Lib = { Sub = { f = function() return 3 end } }");
    // A dotted name is followed through the tables: Lib, then Sub, then f.
    EXPECT_EQ(engine::script::Invoke<int>(s.GetFunction("Lib.Sub.f")), 3);
}

// A host class that calls back into Lua from inside a bound call.
struct Caller {
    // Always passes 10, so the scripts below expect 10 * 2 = 20 and 10 + 1 = 11.
    int Run(const LuaFunctionRef& f) { return engine::script::Invoke<int>(f, 10); }
};

TEST(LuaCalls, LuaErrorInsideABoundCallCrossesBackWithItsText) {
    LuaState s;
    engine::script::Class<Caller>(s, "Test.Caller").Ctor<>().Method<&Caller::Run>("Run");
    // The checks are asserts in Lua; one that fails raises an error out of DoString and so fails
    // the test. The coroutine case matters because the callback then starts from a Lua thread
    // other than the main one.
    s.DoString(R"lua(
        local c = Test.Caller.New()
        assert(c:Run(function(x) return x * 2 end) == 20)
        local ok, err = pcall(function() return c:Run(function() error("deep") end) end)
        assert(not ok and err:find("deep") and err:find("stack traceback"))
        -- and from inside a coroutine
        local co = coroutine.create(function() return c:Run(function(x) return x + 1 end) end)
        local ok2, v = coroutine.resume(co)
        assert(ok2 and v == 11)
    )lua",
               "@nested.lua");
}

TEST(LuaCalls, ALuaErrorThroughBoundCallsReachesTheHostAsItsMessageWithOneTraceback) {
    LuaState s;
    engine::script::Class<Caller>(s, "Test.Caller").Ctor<>().Method<&Caller::Run>("Run");
    // Results go through the locals `r` and `v` because `return c:Run(...)` would be a tail call,
    // which drops the caller's frame from the traceback. By line, `deepest` is 3, `twoDeep` 4 and
    // the second error 7.
    s.DoString(R"lua(
        local c = Test.Caller.New()
        local function deepest() error("deep") end
        function twoDeep() local r = c:Run(function() local v = c:Run(deepest); return v end); return r end
        function caughtAndRaisedAgain()
          local ok, err = pcall(twoDeep)
          error("again: " .. tostring(ok), 0)
        end
    )lua",
               "@nested.lua");
    try {
        Global(s, "twoDeep").Call();
        FAIL() << "no error";
    } catch (const LuaError& e) {
        // The error passes through two bound calls, and neither may add to the message.
        EXPECT_STREQ(e.what(), "nested.lua:3: deep");
        const std::string& trace = e.Traceback();
        // rfind gives the last occurrence, so finding it at position 0 proves that there is no
        // second one.
        EXPECT_EQ(trace.rfind("stack traceback:"), 0u) << trace;  // one traceback, from where it was raised
        EXPECT_NE(trace.find("nested.lua:3"), std::string::npos) << trace;
        EXPECT_NE(trace.find("nested.lua:4"), std::string::npos) << trace;
    }
    // A nested error a script caught leaves nothing behind for the next one.
    try {
        Global(s, "caughtAndRaisedAgain").Call();
        FAIL() << "no error";
    } catch (const LuaError& e) {
        // Level 0 in the script's error call keeps Lua from putting a file and line before the
        // message.
        EXPECT_STREQ(e.what(), "again: false");
        EXPECT_EQ(e.Traceback().rfind("stack traceback:"), 0u) << e.Traceback();
        EXPECT_NE(e.Traceback().find("nested.lua:7"), std::string::npos) << e.Traceback();
        EXPECT_EQ(e.Traceback().find("nested.lua:3"), std::string::npos) << e.Traceback();
    }
}

TEST(LuaDelegates, CallWithCallObjectAndCompareByReference) {
    LuaState s;
    s.DoString(R"lua(
        obj = { total = 0 }
        function obj.add(self, n) self.total = self.total + n end
        function twice(n) return n * 2 end
        function other(n) return n end
    )lua");
    using Action = engine::Delegate<void(int)>;
    using Func = engine::Delegate<int(int)>;
    // The table given with the function is passed as its first argument, so a1(5) runs
    // obj.add(obj, 5). The total then reaches 5 + 2 = 7.
    const Action a1 = engine::script::MakeLuaDelegate<void(int)>(s.GetFunction("obj.add"), Table(s, "obj"));
    const Action a2 = engine::script::MakeLuaDelegate<void(int)>(s.GetFunction("obj.add"), Table(s, "obj"));
    const Action a3 = engine::script::MakeLuaDelegate<void(int)>(s.GetFunction("obj.add"));
    a1(5);
    a2(2);
    s.DoString("assert(obj.total == 7)");
    // The two were built from separate handles, so equality rests on the function and the table
    // they refer to. a3 has the same function but no table, and differs.
    EXPECT_TRUE(a1 == a2);
    EXPECT_FALSE(a1 == a3);
    const Func twice = engine::script::MakeLuaDelegate<int(int)>(Global(s, "twice"));
    EXPECT_EQ(twice(21), 42);
    EXPECT_FALSE(twice == engine::script::MakeLuaDelegate<int(int)>(Global(s, "other")));

    // A delegate whose function is gone does nothing.
    LuaFunctionRef f = Global(s, "twice");
    const Func orphan = engine::script::MakeLuaDelegate<int(int)>(f);
    // The delegate was made from this handle and shares its reference, so releasing it here takes
    // the function from the delegate too.
    f.Release();
    // The caller gets the default value of the return type, here 0, where calling a dead handle
    // directly throws.
    EXPECT_EQ(orphan(3), 0);
}

struct Button {
    engine::Delegate<void(const std::string&)> onClick;
    void Click(const std::string& who) {
        // Assigning nil from Lua leaves the delegate empty, and this test then turns the click
        // into a no-op.
        if (onClick) onClick(who);
    }
};

TEST(LuaDelegates, DelegateParametersAndPropertiesCrossBothWays) {
    LuaState s;
    engine::script::Class<Button>(s, "Test.Button").Ctor<>().Property<&Button::onClick>("onClick").Method<&Button::Click>("Click");
    // After `onClick = nil` the second click must not reach the handler, so `got` keeps "kid" and
    // never becomes "nobody".
    s.DoString(R"lua(
        local b = Test.Button.New()
        local got
        local handler = function(who) got = who end
        b.onClick = handler
        b:Click("kid")
        assert(got == "kid")
        assert(b.onClick == handler)         -- a Lua-made delegate reads back as its function
        b.onClick = nil
        b:Click("nobody")
        assert(got == "kid")
    )lua");
}

}  // namespace
