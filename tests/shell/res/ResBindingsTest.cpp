// The script-facing resource classes on a real Lua state: loads with and without a call
// object, answers at once, cancellation, the garbage-pass entry and catalogue installation.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "shell/res/BindingsFiles.h"
#include "shell/res/BindingsResources.h"
#include "tests/shell/res/ResTestSupport.h"
#include "tests/support/LuaEval.h"

namespace restest {
namespace {

// Drives the resource classes from Lua chunks and reads the results back as text. SetUp binds the
// classes and then defines global helpers, among them a list of notes that the callbacks fill in.
// A test runs a chunk, steps frames when the load is asynchronous, and compares the joined notes
// or the C++ side of the same objects. Globals carry over from one chunk to the next, which is how
// later expressions see earlier results.
class ResBindingsTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        WriteBundle("dep.ab", {{"Assets/d.txt", "d"}});
        WriteBundle("a.ab", {{"Assets/a.txt", "alpha"}, {"Assets/b.txt", "beta"}});
        Depend("a.ab", {"dep.ab"});
        Framework::BindFiles(lua);
        Framework::BindResources(lua);
        // The two callbacks differ in what comes first: obj.done expects the call object and then
        // the handle, plain expects the handle and notes whether anything follows it.
        Run(R"(
            RM = Framework.ResManager.instance
            ST, LT = Framework.ResStorageType, Framework.ResLoadType
            calls = {}
            function note(s) calls[#calls + 1] = s end
            obj = { name = "obj" }
            function obj.done(self, res) note("obj:" .. self.name .. ":" .. res.url .. ":" .. tostring(res.isDone)) end
            function plain(res, extra) note("plain:" .. res.url .. ":" .. tostring(extra)) end
        )");
    }
    void Run(const std::string& code) { lua.DoString(code, "=test"); }
    // The value of a Lua expression, through tostring.
    std::string Eval(const std::string& expr) {
        return testsupport::LuaEval(lua, expr);
    }

    // As a member, the state is still alive while the base's TearDown runs, so Lua functions held
    // as listeners have not lost it by then.
    engine::script::LuaState lua;
};

TEST_F(ResBindingsTest, EnumerationsHaveTheirFixedValues) {
    // The four numbers are joined into one string: Local 0, Remote 1, Synchronize 0, Asynchronize
    // 1.
    EXPECT_EQ(Eval("ST.Local .. ST.Remote .. LT.Synchronize .. LT.Asynchronize"), "0101");
}

TEST_F(ResBindingsTest, CallbacksWithAndWithoutCallObject) {
    // The second request finds the handle finished, so its callback runs inside Load and there is
    // no loader to return. The first had to load and gets one back, already finished.
    Run(R"(
        first = RM:Load("Assets/a.txt", ST.Local, plain, nil, LT.Synchronize)
        again = RM:Load("Assets/a.txt", ST.Local, obj.done, obj)
    )");
    EXPECT_EQ(Eval("table.concat(calls, '|')"), "plain:Assets/a.txt:nil|obj:obj:Assets/a.txt:true");
    EXPECT_EQ(Eval("first ~= nil"), "true") << "the finished loader";
    EXPECT_EQ(Eval("again"), "nil") << "answered at once";

    // With the load type left out the request is asynchronous, so nothing is noted until frames
    // run. Five requests lead to four calls: a listener is identified by function and call object
    // together, so the repeated obj.done with obj counts once, while the function both counts
    // twice.
    Run(R"(
        calls = {}
        RM:Load("Assets/b.txt", ST.Local, obj.done, obj)
        RM:Load("Assets/b.txt", ST.Local, plain)
        RM:Load("Assets/b.txt", ST.Local, obj.done, obj)   -- the same pair again: called once
        function both(a, b) note("both:" .. type(a) .. ":" .. type(b)) end
        RM:Load("Assets/b.txt", ST.Local, both)            -- one function with and without a call
        RM:Load("Assets/b.txt", ST.Local, both, obj)       -- object: two listeners
    )");
    EXPECT_EQ(Eval("#calls"), "0");
    // The handle exists as soon as Load returns, so Find can be dereferenced before the asset has
    // arrived.
    ASSERT_TRUE(FramesUntil([&] { return TovikResource::Find("Assets/b.txt")->isDone; }));
    EXPECT_EQ(Eval("table.concat(calls, '|')"),
              "obj:obj:Assets/b.txt:true|plain:Assets/b.txt:nil|both:userdata:nil|both:table:userdata");
}

TEST_F(ResBindingsTest, HandlePropertiesAndReferenceCounting) {
    // The synchronous load sets h inside Load, so it can be retained on the next line.
    Run(R"(
        RM:Load("Assets/a.txt", ST.Local, function(res) h = res end, nil, LT.Synchronize)
        h:Retain()
    )");
    EXPECT_EQ(Eval("h.url .. ',' .. h.resType .. ',' .. h.storageType .. ',' .. h.loadType"), "Assets/a.txt,2,0,0");
    EXPECT_EQ(Eval("h.error"), "nil");
    EXPECT_EQ(Eval("h.dontDispose"), "false");
    // The list is indexed from 0, unlike a Lua table. It holds direct dependencies: dep.ab belongs
    // to a.ab's list, not to this one.
    EXPECT_EQ(Eval("#h.ListDepend .. ':' .. h.ListDepend[0].url"), "1:a.ab");
    EXPECT_EQ(Eval("h:GetText()"), "nil") << "a local text asset is an asset, not text";
    EXPECT_EQ(Eval("h:GetAsset() ~= nil"), "true");
    EXPECT_EQ(Eval("Framework.TovikResource.Find('Assets/a.txt') == h"), "true");
    EXPECT_EQ(TovikResource::Find("Assets/a.txt")->referenceCount(), 1);
    // The Lua global h still refers to the handle afterwards, but without a reference count it
    // leaves the cache.
    Run("h:Release() Framework.TovikResource.GC(true)");
    EXPECT_EQ(Eval("Framework.TovikResource.Find('Assets/a.txt')"), "nil");
}

TEST_F(ResBindingsTest, CancelOfALuaRequesterAndAFailingListener) {
    // Cancel needs the same function and call object as the request. The listener that raises is
    // the first one registered, so the note from plain shows that its error was logged and did not
    // end the round of calls.
    Run(R"(
        RM:Load("Assets/b.txt", ST.Local, function() error("listener broke") end)
        RM:Load("Assets/b.txt", ST.Local, obj.done, obj)
        RM:Load("Assets/b.txt", ST.Local, plain)
        RM:Cancel("Assets/b.txt", obj.done, obj)
    )");
    ASSERT_TRUE(FramesUntil([&] { return TovikResource::Find("Assets/b.txt")->isDone; }));
    EXPECT_EQ(Eval("table.concat(calls, '|')"), "plain:Assets/b.txt:nil") << "the rest still run";
    EXPECT_TRUE(log.ContainsText("listener broke"));
}

TEST_F(ResBindingsTest, FailedLoadReachesLuaWithItsErrorText) {
    Run(R"(RM:Load("Assets/none.txt", ST.Local, function(res) err = res.error end, nil, LT.Synchronize))");
    EXPECT_EQ(Eval("err"), "can not find bundle name, url: Assets/none.txt");
}

TEST_F(ResBindingsTest, GCCallsBackWithTheCallObjectOnly) {
    // The varargs count what is really passed: the call object and nothing else, or no argument at
    // all when none was given.
    Run(R"(
        gc = {}
        Framework.GCManager.instance:GC(function(...) gc.n = select('#', ...); gc.self = ... end, obj)
        Framework.GCManager.instance:GC(function(...) gc.plain = select('#', ...) end)
    )");
    EXPECT_EQ(Eval("gc.n"), "nil") << "after the engine's unload has finished";
    Frame();
    EXPECT_EQ(Eval("gc.n"), "1");
    EXPECT_EQ(Eval("gc.self == obj"), "true");
    EXPECT_EQ(Eval("gc.plain"), "0");
}

TEST_F(ResBindingsTest, CataloguesInstalledFromLua) {
    // The order matters. The entry in p is merged into the catalogue in place at that time, then
    // fresh replaces that catalogue. The entry for y.txt is added after the replacement, so C++
    // sees it only if the manager holds the script's object and not a copy.
    Run(R"(
        local p = Framework.ResPathData.New()
        p:AddBundleName("Assets/z.txt", "a.ab")
        Core.ResManagerUtil.AddResPathData(p)
        fresh = Framework.ResPathData.New()
        Core.ResManagerUtil.ResetResPathData(fresh)
        fresh:AddBundleName("Assets/y.txt", "a.ab")
    )");
    ASSERT_NE(manager()->resPathData, nullptr);
    EXPECT_NE(manager()->resPathData, paths) << "replaced by the script's own object";
    EXPECT_EQ(manager()->resPathData->GetBundleName("Assets/y.txt"), "a.ab") << "the very object the script holds";
    EXPECT_EQ(paths->GetBundleName("Assets/z.txt"), "a.ab") << "merged into the catalogue installed before";
    EXPECT_EQ(Eval("RM.resPathData == fresh"), "true");
    // A number in place of the callback is refused when Load is called, not when the load would
    // have completed.
    EXPECT_THROW(Run("RM:Load('x.txt', ST.Local, 5)"), engine::script::LuaError);
    EXPECT_THROW(Run("RM:Load('x.txt', 7, plain)"), engine::script::LuaError) << "an unknown storage type";
    EXPECT_EQ(TovikResource::Find("x.txt"), nullptr) << "refused before a handle is made";
}

}  // namespace
}  // namespace restest
