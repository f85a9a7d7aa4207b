// Listener entries and listener lists on a real Lua state: the call convention, the live walk
// of EventAction / EventActionTn against the snapshot of EventActionT1, what is caught and
// logged and what reaches the caller.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/script/Class.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "shell/lua/EventAction.h"
#include "shell/lua/EventActionBindings.h"
#include "shell/lua/EventActionT1.h"
#include "shell/lua/EventActionTn.h"
#include "shell/lua/HostListener.h"
#include "shell/lua/LuaListener.h"
#include "shell/lua/UIClickListener.h"

namespace {

using engine::script::LuaFunctionRef;
using engine::script::LuaTableRef;
using Framework::EventAction;
using Framework::EventActionT1;
using Framework::EventActionTn;
using Framework::LuaListener;

// A Lua state with a call log: calls[#calls+1] = "name(arg,arg...)".
class Listeners : public ::testing::Test {
public:
    // Looks the global up anew on each call, so the handle given to AddListener and the one given
    // later to RemoveListener or Equals are separate. It is public because the Lua callbacks below
    // reach it through a Listeners pointer, which protected access from a derived test class would
    // not allow.
    LuaFunctionRef F(const char* name) { return s.GetFunction(name, false); }
    LuaTableRef T(const char* name) { return s.GetTable(name); }

protected:
    // Gives each test the same Lua helpers. show prints a table by its name and a userdata as
    // "list" plus its Count, so a host array of two reads "list2". record counts with select("#"),
    // so a nil argument shows up as "nil" instead of shortening the entry. make returns a closure
    // per name, which keeps fa, fb and fc unequal as functions.
    void SetUp() override {
        s.DoString(R"lua(
            calls = {}
            local function show(v)
              if type(v) == "table" then return v.name or "table" end
              if type(v) == "userdata" then return "list" .. v.Count end
              return tostring(v)
            end
            function record(name, ...)
              local parts = {}
              for i = 1, select("#", ...) do parts[#parts + 1] = show(select(i, ...)) end
              calls[#calls + 1] = name .. "(" .. table.concat(parts, ",") .. ")"
            end
            function make(name) return function(...) record(name, ...) end end
            obj = { name = "obj" }
            other = { name = "other" }
            fa, fb, fc = make("a"), make("b"), make("c")
        )lua");
    }
    // Joins the log with spaces and then empties it, so each check sees just the calls made since
    // the previous one. An empty log gives "".
    std::string Calls() {
        lua_getglobal(s.L(), "table");
        lua_getfield(s.L(), -1, "concat");
        lua_getglobal(s.L(), "calls");
        lua_pushstring(s.L(), " ");
        // The call takes concat and its two arguments off the stack and leaves the result above
        // the "table" library, hence the two slots popped below.
        lua_call(s.L(), 2, 1);
        // Copied before the pop, because Lua owns the characters and may collect them once the
        // string is off the stack.
        std::string out = lua_tostring(s.L(), -1);
        lua_pop(s.L(), 2);
        s.DoString("calls = {}");
        return out;
    }
    // A fixture member outlives the locals of a test body, so listener lists declared there let go
    // of their Lua references while the state still exists.
    engine::script::LuaState s;
};

// Arguments go out as call object, then stored extras, then those of Invoke. Invoke(3, true) on
// obj with the extras 1 and "two" therefore logs a(obj,1,two,3,true).
TEST_F(Listeners, LuaListenerCallConvention) {
    LuaListener withAll(F("fa"), T("obj"), engine::ValueList{1, "two"});
    withAll.Invoke();
    withAll.Invoke(std::string("ev"));
    withAll.Invoke(3, true);
    // With no call object and no extras nothing is put in front of the message: the entry is
    // b(msg), not b(nil,msg).
    LuaListener bare(F("fb"), LuaTableRef(), std::nullopt);
    bare.Invoke(std::string("msg"));
    EXPECT_EQ(Calls(), "a(obj,1,two) a(obj,1,two,ev) a(obj,1,two,3,true) b(msg)");

    // Nine arguments are the most; with ten nothing is called.
    LuaListener nine(F("fc"), T("obj"), engine::ValueList{1, 2, 3, 4, 5, 6, 7});
    // The call object, seven extras and one event argument make 1 + 7 + 1 = 9. The next call would
    // make ten, so a single entry is expected for the pair.
    nine.Invoke(8);
    nine.Invoke(8, 9);
    EXPECT_EQ(Calls(), "c(obj,1,2,3,4,5,6,7,8)");

    // The extras play no part in Equals. Function and call object must both match, and an entry
    // with a call object differs from the same function without one.
    EXPECT_TRUE(withAll.Equals(F("fa"), T("obj")));
    EXPECT_FALSE(withAll.Equals(F("fa"), LuaTableRef()));
    EXPECT_FALSE(withAll.Equals(F("fb"), T("obj")));

    // A disposed listener can still be invoked: the call does nothing and does not throw.
    withAll.Dispose();
    withAll.Invoke();
    EXPECT_EQ(Calls(), "");
}

// A call object that has gone away is dropped from the argument list rather than passed as nil, so
// the extras move up to the first position. Equals then treats the entry as one registered without
// a call object.
TEST_F(Listeners, ReleasedCallObjectIsLeftOut) {
    LuaTableRef callObject = T("obj");
    LuaListener l(F("fa"), callObject, engine::ValueList{"x"});
    callObject.Release();  // every handle to that table reads as absent now
    l.Invoke(std::string("ev"));
    EXPECT_EQ(Calls(), "a(x,ev)");
    EXPECT_TRUE(l.Equals(F("fa"), LuaTableRef()));
}

// A single entry does no catching of its own. Whether an error stops a raise or is logged is
// decided by the list that holds the entry.
TEST_F(Listeners, LuaErrorOfADirectInvokeReachesTheCaller) {
    s.DoString("function failing() error('listener broke') end", "@L.lua");
    LuaListener l(F("failing"), LuaTableRef(), std::nullopt);
    EXPECT_THROW(l.Invoke(), engine::script::LuaError);
}

// Writes the called method and its integers to a log it only borrows, so the vector has to outlive
// the observer. Throw has the same signature as A1, which lets both be bound to an Action1.
struct Observer {
    std::vector<std::string>* log;
    void A0() { log->push_back("A0"); }
    void A1(const engine::Value& a) { log->push_back("A1:" + std::to_string(a.AsInt())); }
    void A2(const engine::Value& a, const engine::Value& b) {
        log->push_back("A2:" + std::to_string(a.AsInt()) + "," + std::to_string(b.AsInt()));
    }
    void Throw(const engine::Value&) { throw engine::KeyNotFoundError("no such key"); }
};

// The count that matters is stored extras plus Invoke arguments. A mismatch is skipped silently,
// so the log holds only the calls that fitted.
TEST(HostListenerTest, CallsOnlyWhenTheDelegateKindMatchesTheArgumentCount) {
    std::vector<std::string> log;
    Observer o{&log};
    using HL = Core::HostListener;
    HL two(HL::Action2::Bind<&Observer::A2>(&o), nullptr, engine::ValueList{1, 2});
    two.Invoke();    // two arguments: called
    // The extras 1 and 2 plus the 3 given here make three arguments for a two-parameter delegate,
    // so no second A2 entry appears.
    two.Invoke(3);   // three arguments: an action of two parameters is not called
    HL one(HL::Action1::Bind<&Observer::A1>(&o), &o, std::nullopt);
    one.Invoke(7);
    one.Invoke();    // no arguments: not called
    HL none(HL::Action0::Bind<&Observer::A0>(&o), nullptr, std::nullopt);
    none.Invoke();
    // The delegate is left empty and the count is already five from the extras alone, one more
    // than Action4 takes. Invoke has to return quietly here.
    HL five(HL::Action4(), nullptr, engine::ValueList{1, 2, 3, 4, 5});
    five.Invoke();   // five or more: never
    EXPECT_EQ(log, (std::vector<std::string>{"A2:1,2", "A1:7", "A0"}));

    // Binding the same method and object again gives an equal delegate, so callers need not keep
    // the first one. The second argument has to match too, and another method on the same object
    // is not equal.
    EXPECT_TRUE(one.Equals(HL::Action1::Bind<&Observer::A1>(&o), &o));
    EXPECT_FALSE(one.Equals(HL::Action1::Bind<&Observer::A1>(&o), nullptr));
    EXPECT_FALSE(one.Equals(HL::Action1::Bind<&Observer::Throw>(&o), &o));
}

// Unlike the Lua entry, the host entry catches what its delegate throws. The logged text is a
// fixed prefix, the exception's reported type name and its message. The capture must exist before
// Invoke to see the line.
TEST(HostListenerTest, AnEscapingExceptionIsLoggedAndSwallowed) {
    std::vector<std::string> log;
    Observer o{&log};
    engine::LogCapture capture;
    Core::HostListener l(Core::HostListener::Action1::Bind<&Observer::Throw>(&o), nullptr, std::nullopt);
    EXPECT_NO_THROW(l.Invoke(std::string("msg")));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].type, engine::LogType::Error);
    EXPECT_EQ(capture.Lines()[0].text, "Error invoking callback: KeyNotFoundException: no such key");
}

// The second Invoke has no event and yields just the extras, which shows that the "pointer" of the
// first call was not appended to the stored array.
TEST(UIClickListenerTest, PassesExtraArgumentsThenTheEventInANewArrayAndLetsExceptionsOut) {
    std::vector<engine::ValueList> got;
    Framework::UIClickListener l([&](const engine::ValueList& a) { got.push_back(a); }, engine::ValueList{"tab", 2});
    l.Invoke(std::string("pointer"));
    l.Invoke();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (engine::ValueList{"tab", 2, "pointer"}));
    EXPECT_EQ(got[1], (engine::ValueList{"tab", 2}));
    Framework::UIClickListener thrower([](const engine::ValueList&) { throw std::runtime_error("click failed"); }, std::nullopt);
    EXPECT_THROW(thrower.Invoke(), std::runtime_error);
}

// One host entry and three Lua entries remain out of six additions. An entry's identity is the
// function together with its call object, so fa counts once with obj, once with other and once
// alone.
TEST_F(Listeners, RegistrationIgnoresEqualEntries) {
    EventActionT1<std::string> ev;
    std::vector<std::string> log;
    auto host = EventActionT1<std::string>::HostDelegate([&](const std::string& m) { log.push_back("host:" + m); });
    ev.AddListener(host);
    ev.AddListener(host);
    // Removing a delegate that was not registered is harmless: the host count below is still 1.
    ev.RemoveListener(EventActionT1<std::string>::HostDelegate([](const std::string&) {}));  // never added
    ev.AddListener(F("fa"), T("obj"));
    ev.AddListener(F("fa"), T("obj"));     // same function, same call object: ignored
    ev.AddListener(F("fa"), T("other"));   // another call object: a second entry
    ev.AddListener(F("fa"), LuaTableRef());  // without call object: a third
    EXPECT_EQ(ev.HostListenerCount(), 1u);
    EXPECT_EQ(ev.LuaListenerCount(), 3u);
    ev.Invoke("hi");
    EXPECT_EQ(log, (std::vector<std::string>{"host:hi"}));
    // Lua listeners run in the order they were registered. The entry without a call object gets
    // the message as its first argument.
    EXPECT_EQ(Calls(), "a(obj,hi) a(other,hi) a(hi)");
    // Removal needs the same pair as registration, so the entry of fa with obj stays.
    ev.RemoveListener(F("fa"), T("other"));
    EXPECT_TRUE(ev.FindLuaListener(F("fa"), T("obj")));
    EXPECT_FALSE(ev.FindLuaListener(F("fa"), T("other")));
}

// For EventAction and EventActionTn a false result does not mean the list is empty: a registered
// host delegate is not reported, and a Lua listener is what turns it true. Code that skips a raise
// on false would miss host delegates there.
TEST_F(Listeners, HasListenerCountsHostDelegatesOnlyInEventActionT1) {
    EventAction plain;
    EventActionTn array;
    EventActionT1<std::string> single;
    plain.AddListener(EventAction::HostDelegate([] {}));
    array.AddListener(EventActionTn::HostDelegate([](const engine::ValueList&) {}));
    single.AddListener(EventActionT1<std::string>::HostDelegate([](const std::string&) {}));
    EXPECT_FALSE(plain.HasListener());
    EXPECT_FALSE(array.HasListener());
    EXPECT_TRUE(single.HasListener());
    plain.AddListener(F("fa"), LuaTableRef());
    EXPECT_TRUE(plain.HasListener());
}

TEST_F(Listeners, EventActionWalksTheLiveLists) {
    EventAction ev;
    s.DoString(R"lua(
        function adder() record("adder"); ev_add_late() end
        function remover() record("remover"); ev_remove_c() end
        function self_remover() record("self"); ev_remove_self() end
        function clearer() record("clearer"); ev_clear() end
    )lua");
    // Host helpers the Lua functions reach through globals.
    static EventAction* current = nullptr;
    // lua_register takes a plain C function, so the lambdas cannot capture. They reach the list
    // and the fixture through these statics instead, and current must be pointed at each new list
    // before it is raised.
    static Listeners* fixture = nullptr;
    current = &ev;
    fixture = this;
    lua_register(s.L(), "ev_add_late", [](lua_State*) -> int {
        current->AddListener(fixture->F("fb"), LuaTableRef());
        return 0;
    });
    lua_register(s.L(), "ev_remove_c", [](lua_State*) -> int {
        current->RemoveListener(fixture->F("fc"), LuaTableRef());
        return 0;
    });
    lua_register(s.L(), "ev_remove_self", [](lua_State*) -> int {
        current->RemoveListener(fixture->F("self_remover"), LuaTableRef());
        return 0;
    });
    lua_register(s.L(), "ev_clear", [](lua_State*) -> int {
        current->RemoveAllListener();
        return 0;
    });

    // Added during the walk: called in the same walk. Removed before reached: not called.
    std::vector<std::string> host;
    ev.AddListener(EventAction::HostDelegate([&] { host.push_back("h"); }));
    // The list starts as adder, remover, fc. adder appends fb at the end and remover takes fc out,
    // so the entry after remover is fb and the log reads adder() remover() b().
    ev.AddListener(F("adder"), LuaTableRef());
    ev.AddListener(F("remover"), LuaTableRef());
    ev.AddListener(F("fc"), LuaTableRef());
    ev.Invoke();
    EXPECT_EQ(Calls(), "adder() remover() b()");
    EXPECT_EQ(host.size(), 1u);

    // A listener that removes itself ends the walk of its list (host delegates ran first).
    EventAction ev2;
    current = &ev2;
    // self_remover takes itself out while it runs, and fa is not reached in that raise. h2 is
    // still recorded although it was added last, since host delegates run before Lua ones. The
    // next raise finds fa alone.
    ev2.AddListener(F("self_remover"), LuaTableRef());
    ev2.AddListener(F("fa"), LuaTableRef());
    ev2.AddListener(EventAction::HostDelegate([&] { host.push_back("h2"); }));
    ev2.Invoke();
    EXPECT_EQ(Calls(), "self()");
    EXPECT_EQ(host.back(), "h2");
    ev2.Invoke();
    EXPECT_EQ(Calls(), "a()");

    // RemoveAllListener during the walk: the walk finishes over the old entries.
    EventAction ev3;
    current = &ev3;
    // fa is still called after clearer has emptied the list, yet HasListener is false afterwards.
    // Clearing everything therefore behaves differently from removing one entry, which does change
    // the running walk.
    ev3.AddListener(F("clearer"), LuaTableRef());
    ev3.AddListener(F("fa"), LuaTableRef());
    ev3.Invoke();
    EXPECT_EQ(Calls(), "clearer() a()");
    EXPECT_FALSE(ev3.HasListener());

    // InvokeAndCleanup drops the listeners added during the pass too.
    EventAction ev4;
    current = &ev4;
    // adder registers fb during the pass, fb is called in that same pass, and then both are gone.
    // Here the cleanup comes after the calls; EventActionT1 differs, as its own test shows.
    ev4.AddListener(F("adder"), LuaTableRef());
    ev4.InvokeAndCleanup();
    EXPECT_EQ(Calls(), "adder() b()");
    EXPECT_EQ(ev4.LuaListenerCount(), 0u);
}

// An error ends the raise at the listener that failed. fa stands after broken and is not called,
// so the log stays empty.
TEST_F(Listeners, EventActionAndTnLetErrorsThrough) {
    s.DoString("function broken() error('broken listener') end");
    EventAction ev;
    ev.AddListener(F("broken"), LuaTableRef());
    ev.AddListener(F("fa"), LuaTableRef());
    EXPECT_THROW(ev.Invoke(), engine::script::LuaError);
    EXPECT_EQ(Calls(), "");

    // In EventActionTn the host delegates come first as well, so an exception from one keeps the
    // Lua listeners from running at all.
    EventActionTn tn;
    tn.AddListener(EventActionTn::HostDelegate([](const engine::ValueList&) { throw engine::InvalidOperationError("host failed"); }));
    tn.AddListener(F("fa"), LuaTableRef());
    EXPECT_THROW(tn.Invoke({1}), engine::InvalidOperationError);
    EXPECT_EQ(Calls(), "");
}

// The two values are not spread out: the Lua side sees one userdata, logged as "list2" after the
// call object. It is indexed from 0 in the host's manner, so list[0] is "x" and list[1] is 5.
TEST_F(Listeners, EventActionTnPassesTheArrayAsOneArgument) {
    EventActionTn tn;
    std::vector<engine::ValueList> host;
    tn.AddListener(EventActionTn::HostDelegate([&](const engine::ValueList& a) { host.push_back(a); }));
    tn.AddListener(F("fa"), T("obj"));
    s.DoString("function inspect(list) seen = list[0] .. '/' .. list[1] .. '/' .. list.Count end");
    tn.AddListener(F("inspect"), LuaTableRef());
    tn.Invoke({"x", 5});
    EXPECT_EQ(Calls(), "a(obj,list2)");
    s.DoString("assert(seen == 'x/5/2', seen)");
    ASSERT_EQ(host.size(), 1u);
    EXPECT_EQ(host[0], (engine::ValueList{"x", 5}));
}

// Changes made by a listener take effect from the next raise. In contrast to EventAction, a
// removed listener is still called in the current raise and an added one has to wait.
TEST_F(Listeners, EventActionT1RaisesASnapshot) {
    EventActionT1<std::string> ev;
    static EventActionT1<std::string>* current = nullptr;
    static Listeners* fixture = nullptr;
    current = &ev;
    fixture = this;
    lua_register(s.L(), "t1_remove_b", [](lua_State*) -> int {
        current->RemoveListener(fixture->F("fb"), LuaTableRef());
        return 0;
    });
    lua_register(s.L(), "t1_add_c", [](lua_State*) -> int {
        current->AddListener(fixture->F("fc"), LuaTableRef());
        return 0;
    });
    lua_register(s.L(), "t1_readd_self", [](lua_State*) -> int {
        current->AddListener(fixture->F("again"), LuaTableRef());
        return 0;
    });
    s.DoString(R"lua(
        function first(m) record("first", m); t1_remove_b(); t1_add_c() end
        function again(m) record("again", m); t1_readd_self() end
    )lua");
    ev.AddListener(F("first"), LuaTableRef());
    ev.AddListener(F("fb"), LuaTableRef());
    ev.Invoke("one");  // b was removed during the raise but is still called; c is not yet
    EXPECT_EQ(Calls(), "first(one) b(one)");
    // fb is gone and fc registered by now. first tries both changes again, but removing an absent
    // entry and adding an equal one have no effect, so the log is first(two) c(two).
    ev.Invoke("two");
    EXPECT_EQ(Calls(), "first(two) c(two)");

    EventActionT1<std::string> cleanup;
    // again can survive only if its old entry is already gone when it runs. Otherwise the second
    // registration would be ignored as equal, or swept away by a cleanup after the calls.
    current = &cleanup;
    cleanup.AddListener(F("again"), LuaTableRef());
    cleanup.AddListener(F("fa"), LuaTableRef());
    cleanup.InvokeAndCleanup("x");  // the listener that registered itself again is the only one left
    EXPECT_EQ(Calls(), "again(x) a(x)");
    EXPECT_EQ(cleanup.LuaListenerCount(), 1u);
    cleanup.Invoke("y");
    EXPECT_EQ(Calls(), "again(y)");
}

// Each listener is guarded by itself, so a failing one costs only its own call: hosts 1 and 3 run,
// and fa runs after the broken Lua function.
TEST_F(Listeners, EventActionT1CatchesLogsAndGoesOn) {
    engine::LogCapture log;
    EventActionT1<std::string> ev;
    std::vector<std::string> host;
    ev.AddListener(EventActionT1<std::string>::HostDelegate([&](const std::string& m) { host.push_back("1" + m); }));
    ev.AddListener(EventActionT1<std::string>::HostDelegate([&](const std::string&) { throw engine::DecodeError("bad payload"); }));
    ev.AddListener(EventActionT1<std::string>::HostDelegate([&](const std::string& m) { host.push_back("3" + m); }));
    // The leading @ marks the chunk name as a file name, which is why the logged message starts
    // with "Listener.lua:1:". That prefix is part of the text compared below.
    s.DoString("function broken(m) error('lua listener broke on ' .. m) end", "@Listener.lua");
    ev.AddListener(F("broken"), LuaTableRef());
    ev.AddListener(F("fa"), T("obj"));
    EXPECT_NO_THROW(ev.Invoke("m"));
    EXPECT_EQ(host, (std::vector<std::string>{"1m", "3m"}));
    EXPECT_EQ(Calls(), "a(obj,m)");
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].type, engine::LogType::Exception);
    EXPECT_EQ(log.Lines()[0].text, "DecodeException: bad payload");
    EXPECT_EQ(log.Lines()[1].type, engine::LogType::Exception);
    EXPECT_EQ(log.Lines()[1].text, "LuaException: Listener.lua:1: lua listener broke on m");
    EXPECT_NE(log.Lines()[1].stackTrace.find("stack traceback"), std::string::npos);
}

// A raise converts its host-object argument once and hands the same Lua object to every
// listener: through errors, listeners with a call object, and a raise nested in a listener,
// and it leaves the stack of the state as it found it.
struct Token {
    // Tells the two raises apart in the log: the outer token carries 1 and the inner one 2.
    int id = 0;
    int Id() const { return id; }
};

TEST_F(Listeners, EventActionT1HandsOneHostObjectToAllListenersOfARaise) {
    engine::LogCapture log;
    engine::script::Class<Token>(s, "Test.Token").Method<&Token::Id>("Id");
    using Ev = EventActionT1<std::shared_ptr<Token>>;
    static Ev* inner = nullptr;
    // Static because the captureless callback needs it, so it would keep the token alive past this
    // test unless it is reset at the end.
    static std::shared_ptr<Token> innerToken;
    Ev outer, nested;
    inner = &nested;
    innerToken = std::make_shared<Token>(Token{2});
    lua_register(s.L(), "raise_inner", [](lua_State*) -> int {
        inner->Invoke(innerToken);
        return 0;
    });
    // keep records the last argument it gets, so it finds the token whether or not a call object
    // comes first. broken stands between recording listeners to show that an error does not
    // disturb the shared object, and nests starts another raise halfway through.
    s.DoString(R"lua(
        seen = {}
        function keep(tag) return function(...) local t = select(select("#", ...), ...); seen[#seen + 1] = { tag, t } end end
        k1, k2, k3, k4 = keep("1"), keep("2"), keep("3"), keep("4")
        function broken(t) error("broken listener") end
        function nests(t) seen[#seen + 1] = { "n", t }; raise_inner() end
        n1, n2 = keep("n1"), keep("n2")
    )lua");
    for (const char* f : {"k1", "broken", "nests"}) outer.AddListener(F(f), LuaTableRef());
    outer.AddListener(F("k2"), T("obj"));
    outer.AddListener(F("k3"), LuaTableRef());
    nested.AddListener(F("n1"), LuaTableRef());
    nested.AddListener(F("n2"), LuaTableRef());

    // The height is taken before the first raise and compared after each one. A slot left behind
    // by the error or by the nested raise would show up here.
    const int top = lua_gettop(s.L());
    auto token = std::make_shared<Token>(Token{1});
    outer.Invoke(token);
    EXPECT_EQ(lua_gettop(s.L()), top);
    outer.Invoke(token);  // a second raise of the same object
    EXPECT_EQ(lua_gettop(s.L()), top);
    // Entries tagged n1 and n2 belong to the nested raise and are left out of the identity check.
    // All others, from both outer raises, must be the very object of the first entry; equal ids
    // alone would not prove that.
    s.DoString(R"lua(
        local order, first = {}, seen[1][2]
        for i, e in ipairs(seen) do
          order[#order + 1] = e[1] .. ":" .. e[2]:Id()
          if e[1]:sub(1, 1) ~= "n" or e[1] == "n" then assert(rawequal(e[2], first), "not the same object at " .. i) end
        end
        assert(not rawequal(seen[2][2], seen[3][2]), "the nested raise passes its own object")
        assert(rawequal(seen[3][2], seen[4][2]), "one object for all listeners of the nested raise")
        result = table.concat(order, " ")
    )lua");
    lua_getglobal(s.L(), "result");
    // Six entries per raise, twice. The nested pair n1 and n2 comes right after n and before
    // listener 2, because the inner raise finishes before the outer one goes on.
    EXPECT_STREQ(lua_tostring(s.L(), -1), "1:1 n:1 n1:2 n2:2 2:1 3:1 1:1 n:1 n1:2 n2:2 2:1 3:1");
    lua_pop(s.L(), 1);
    EXPECT_EQ(log.Lines().size(), 2u);  // the broken listener, once per raise
    innerToken.reset();
}

// Registry references keep Lua functions alive, so one that is not released is a lasting leak. The
// test counts them before, while registered, after removal and after the list is destroyed.
TEST_F(Listeners, AThousandListenersLeaveNoRegistryReferencesBehind) {
    const long before = s.LiveRefCount();
    {
        EventActionT1<std::string> ev;
        s.DoString("fns = {} for i = 1, 1000 do fns[i] = function(m) end end");
        lua_getglobal(s.L(), "fns");
        for (int i = 1; i <= 1000; ++i) {
            lua_rawgeti(s.L(), -1, i);
            // The temporary handle reads the function at the top of the stack and is gone after
            // this statement. What stays is one reference per listener, which is why the count
            // below rises by exactly 1000.
            ev.AddListener(LuaFunctionRef(s.L(), -1), LuaTableRef());
            // Brings fns back to the top, where the next lua_rawgeti with index -1 expects it.
            lua_pop(s.L(), 1);
        }
        lua_pop(s.L(), 1);
        EXPECT_EQ(ev.LuaListenerCount(), 1000u);
        EXPECT_EQ(s.LiveRefCount(), before + 1000);
        ev.Invoke("x");
        lua_getglobal(s.L(), "fns");
        for (int i = 1; i <= 1000; ++i) {
            lua_rawgeti(s.L(), -1, i);
            // A fresh handle to the same function is enough to find the entry.
            ev.RemoveListener(LuaFunctionRef(s.L(), -1), LuaTableRef());
            lua_pop(s.L(), 1);
        }
        lua_pop(s.L(), 1);
        EXPECT_EQ(ev.LuaListenerCount(), 0u);
        // Checked while the list still exists, so it is RemoveListener that gave the references
        // back and not the destructor.
        EXPECT_EQ(s.LiveRefCount(), before);
    }
    EXPECT_EQ(s.LiveRefCount(), before);
}

}  // namespace

namespace {

// Both lists of types and scripts meet here: the classes must be bound before the chunk runs.
// onMsg without a call object receives "hi" as self and nil as m, hence "hi:", and its repeated
// registration with obj adds nothing. A plain Lua table given to EventActionTn reaches the
// listener as a list with a Count of 3.
TEST(ListenerBindings, ScriptsRegisterAndRaiseThroughTheBoundLists) {
    engine::script::LuaState s;
    Framework::BindEventAction(s);
    Framework::BindEventActionTn(s);
    Framework::BindEventActionT1<std::string>(s, "Framework.EventActionT1_string");
    s.DoString(R"lua(
        local got = {}
        local obj = { tag = "o" }
        local ev = Framework.EventActionT1_string.New()
        local function onMsg(self, m) got[#got + 1] = (type(self) == "table" and self.tag or self) .. ":" .. (m or "") end
        ev:AddListener(onMsg, obj)
        ev:AddListener(onMsg)
        ev:AddListener(onMsg, obj)
        assert(ev:HasListener())
        ev:Invoke("hi")
        ev:RemoveListener(onMsg, obj)
        ev:Invoke("again")
        assert(table.concat(got, " ") == "o:hi hi: again:", table.concat(got, " "))

        local tn = Framework.EventActionTn.New()
        local n
        tn:AddListener(function(list) n = list.Count end)
        tn:Invoke({1, 2, 3})
        assert(n == 3)

        local plain = Framework.EventAction.New()
        local hits = 0
        plain:AddListener(function() hits = hits + 1 end)
        plain:InvokeAndCleanup()
        plain:Invoke()
        assert(hits == 1 and not plain:HasListener())
    )lua");
}

}  // namespace
