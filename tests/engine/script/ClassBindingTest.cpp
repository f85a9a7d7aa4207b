// Class registration seen from scripts: constructors, overloads, properties, statics,
// inheritance, equality, and the errors a script gets for wrong use.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/script/Class.h"
#include "engine/script/Enum.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"

namespace {

using engine::script::Class;
using engine::script::LuaError;
using engine::script::LuaState;

// Small host structs are registered in a Lua state, and Lua chunks then use them the way game
// scripts would. The fixture's SetUp does the common registration; tests that need more classes or
// methods add them to the same state. A failed Lua assert leaves DoString as a LuaError and so
// fails the test, while ErrorOf catches that error where a failure is expected and returns its
// text. Host and script share the same objects and static variables, so several tests check on one
// side what the other side wrote. Static counters outlive the fixture, so the tests that change
// them set them back or zero them.
struct Version {
    Version() = default;
    Version(std::string v, int s) : version(std::move(v)), size(s) {}
    // The virtual destructor makes Version polymorphic, so a pointer to the base can reveal the
    // real type at run time. The MakePatch test depends on that.
    virtual ~Version() = default;
    std::string version = "1.0";
    int size = 0;
    bool forceUpdate = false;
    std::string GetUrl(const std::string& host) const { return host + "/" + version; }
    std::string GetUrlPort(const std::string& host, int port) const { return host + ":" + std::to_string(port) + "/" + version; }
    // Truncates to int so that 4, which arrives as the double 4.0, reads "number 4" and not
    // "number 4.000000".
    std::string Describe(double d) const { return "number " + std::to_string(static_cast<int>(d)); }
    std::string DescribeText(const std::string& s) const { return "text " + s; }
    int Size() const { return size; }
    // The check comes before the assignment, so a rejected value leaves size as it was. Zero is
    // accepted.
    void SetSize(int s) {
        if (s < 0) throw engine::ArgumentOutOfRangeError("size must not be negative");
        size = s;
    }
    // One variable for the whole process, not one per LuaState, so a value written by a script
    // stays until host code restores it.
    static inline int MaxCount = 5;
    // Registered with the same StaticField call as MaxCount; being const is what makes a script
    // write fail with a read-only error.
    static inline const int Limit = 7;
    static std::string Kind() { return "version"; }
};

struct PatchVersion : Version {
    std::string patch = "p1";
    std::string Patch() const { return patch; }
};

enum class LoadType { Synchronize = 0, Asynchronize = 1 };

struct Loader {
    LoadType type = LoadType::Synchronize;
    // A shared_ptr parameter can be empty, so nil from Lua is a valid argument here and gives
    // "nil". TakeRef has no such state, and nil is refused before its body runs.
    std::string Take(const std::shared_ptr<Version>& v) { return v ? v->version : std::string("nil"); }
    std::string TakeRef(const Version& v) { return v.version; }
    // The declared return type is the base while the object is a PatchVersion. A script can call
    // Patch() on the result only if the binder looks at the dynamic type.
    std::shared_ptr<Version> MakePatch() {
        auto p = std::make_shared<PatchVersion>();
        p->version = "2.0";
        return p;
    }
    // Created once per Loader, so repeated calls to Same() hand out the same pointer and identity
    // can be compared.
    std::shared_ptr<Version> same = std::make_shared<Version>();
    std::shared_ptr<Version> Same() { return same; }
};

// Counts live instances, to see that destructors run when a bound call fails.
struct Tracker {
    static inline int alive = 0;
    Tracker() { ++alive; }
    // Copies must count too, because the destructor also runs for them; without this line a copied
    // Tracker would drive the count below zero.
    Tracker(const Tracker&) { ++alive; }
    ~Tracker() { --alive; }
};
struct Thrower {
    // The Tracker is alive at the moment of the throw. Unwinding takes the count from 1 back to 0,
    // whereas a jump straight out of this frame into Lua would leave it at 1.
    void Fail(const std::string&) {
        Tracker t;
        throw engine::KeyNotFoundError("no key 'x'");
    }
    // A standard exception rather than an engine one: its message reaches the script with the
    // position in front but no exception name.
    void FailStd() { throw std::runtime_error("plain failure"); }
};

class ClassBinding : public ::testing::Test {
protected:
    void SetUp() override {
        // Registering a name twice adds an overload instead of replacing the first: GetUrl is told
        // apart by argument count, Describe by the Lua type of its argument. Property with a
        // getter and setter routes writes through SetSize, while ReadOnly exposes the same getter
        // without a way to write.
        Class<Version>(s, "Framework.ResVersion")
            .Ctor<>()
            .Ctor<std::string, int>()
            .Method<&Version::GetUrl>("GetUrl")
            .Method<&Version::GetUrlPort>("GetUrl")
            .Method<&Version::DescribeText>("Describe")
            .Method<&Version::Describe>("Describe")
            .Property<&Version::version>("version")
            .Property<&Version::forceUpdate>("forceUpdate")
            .Property<&Version::Size, &Version::SetSize>("size")
            .ReadOnly<&Version::Size>("readSize")
            .StaticField<&Version::MaxCount>("MaxCount")
            .StaticField<&Version::Limit>("Limit")
            .StaticMethod<&Version::Kind>("Kind");
        // Must come after Version is registered, because Base throws InvalidOperationError for a
        // class the state does not know.
        Class<PatchVersion>(s, "Framework.PatchVersion").Base<Version>().Ctor<>().Method<&PatchVersion::Patch>("Patch").Property<&PatchVersion::patch>("patch");
        // The registered name, not the C++ one, is what scripts and error texts use, hence "got
        // Starter" in the expected messages.
        Class<Loader>(s, "Starter")
            .Ctor<>()
            .Method<&Loader::Take>("Take")
            .Method<&Loader::TakeRef>("TakeRef")
            .Method<&Loader::MakePatch>("MakePatch")
            .Method<&Loader::Same>("Same")
            .Property<&Loader::type>("type");
        engine::script::Enum<LoadType>(s, "Framework.ResLoadType")
            .Value("Synchronize", LoadType::Synchronize)
            .Value("Asynchronize", LoadType::Asynchronize);
        Class<Thrower>(s, "Test.Thrower").Ctor<>().Method<&Thrower::Fail>("Fail").Method<&Thrower::FailStd>("FailStd");
    }
    // Runs code that must fail and returns the Lua error message.
    std::string ErrorOf(const std::string& code) {
        try {
            // Lua drops the leading "@" from a chunk name and uses the rest as the file name, so
            // positions read "test.lua:1:".
            s.DoString(code, "@test.lua");
        } catch (const LuaError& e) {
            return e.what();
        }
        // Matches none of the expected messages, so code that unexpectedly succeeds fails the
        // comparison and shows this text.
        return "(no error)";
    }
    // googletest builds a new fixture for each test, so globals and extra registrations made in
    // one test do not reach the next.
    LuaState s;
};

TEST_F(ClassBinding, ConstructorsOverloadsPropertiesAndStatics) {
    s.DoString(R"lua(
        local v = Framework.ResVersion.New()
        assert(v.version == "1.0" and v.size == 0 and v.forceUpdate == false)
        local w = Framework.ResVersion("3.1", 12)          -- __call is New
        assert(w.version == "3.1" and w.size == 12)
        assert(w:GetUrl("http://cdn") == "http://cdn/3.1")
        assert(w:GetUrl("http://cdn", 8080) == "http://cdn:8080/3.1")
        assert(w:Describe("a") == "text a")              -- overloads chosen by Lua type
        assert(w:Describe(4) == "number 4")
        w.version = "3.2"; w.size = 40; w.forceUpdate = true
        assert(w.version == "3.2" and w.readSize == 40 and w.forceUpdate)
        assert(Framework.ResVersion.GetUrl(w, "h") == "h/3.2")  -- method through the class
        assert(Framework.ResVersion.MaxCount == 5)
        Framework.ResVersion.MaxCount = 9
        assert(Framework.ResVersion.Limit == 7 and Framework.ResVersion.Kind() == "version")
        assert(Framework.ResLoadType.Asynchronize == 1 and Framework.ResLoadType.Synchronize == 0)
        local l = Starter.New()
        l.type = Framework.ResLoadType.Asynchronize
        assert(l.type == 1)
    )lua");
    // The script assigned 9 to the class table; finding 9 here shows that the field is bound to
    // the C++ variable and is not a copy made at registration.
    EXPECT_EQ(Version::MaxCount, 9);
    // Puts the initial value back, since the script above asserts 5 at its start and would fail if
    // the test ran again in the same process.
    Version::MaxCount = 5;
}

TEST_F(ClassBinding, InheritanceDynamicTypeAndIdentity) {
    // Lua tables look up keys by raw equality and ignore __eq, so the rawequal and table key
    // checks pass only if one host object maps to one userdata. Two separate New() calls give
    // different objects and must compare unequal.
    s.DoString(R"lua(
        local l = Starter.New()
        local p = Framework.PatchVersion.New()
        assert(p:GetUrl("h") == "h/1.0" and p:Patch() == "p1")  -- base methods on the derived
        assert(l:Take(p) == "1.0" and l:TakeRef(p) == "1.0")     -- derived passes as base
        local made = l:MakePatch()                                -- pushed as its dynamic type
        assert(made:Patch() == "p1" and made.version == "2.0")
        assert(tostring(made):find("^Framework.PatchVersion"))
        assert(l:Same() == l:Same() and rawequal(l:Same(), l:Same()))
        local t = {}; t[l:Same()] = 1; assert(t[l:Same()] == 1)   -- usable as table keys
        assert(Framework.ResVersion.New() ~= Framework.ResVersion.New())
        assert(l:Take(nil) == "nil")
    )lua");
}

TEST_F(ClassBinding, HostObjectsComeBackAsTheSameObject) {
    auto v = std::make_shared<Version>();
    engine::script::Push(s.L(), v);
    lua_setglobal(s.L(), "v");
    s.DoString("v.version = 'changed'");
    EXPECT_EQ(v->version, "changed");
    lua_getglobal(s.L(), "v");
    // The value is read while it is still on the stack. The shared_ptr holds its own share of the
    // object, so popping afterwards cannot invalidate it.
    auto back = engine::script::Stack<std::shared_ptr<Version>>::Get(s.L(), -1);
    lua_pop(s.L(), 1);
    // Equal addresses show that the round trip kept the object itself and made no copy.
    EXPECT_EQ(back.get(), v.get());
}

TEST_F(ClassBinding, ScriptMistakesGiveReadableErrors) {
    // The message is searched for as a substring, so a case may leave out the position or the tail
    // of the text.
    struct Case {
        const char* code;
        const char* message;
    };
    // With GetUrl, the argument count narrows the choice first: ('h', 'x') fits only the
    // two-argument form, so the error names argument 2, and an empty call fits neither. Calling
    // v.GetUrl('h') with a dot puts the string in the place of self.
    const Case cases[] = {
        {"local v = Framework.ResVersion.New(); v:Foo()", "test.lua:1: no member 'Foo' in Framework.ResVersion"},
        {"local v = Framework.ResVersion.New(); local x = v.nothing", "no member 'nothing' in Framework.ResVersion"},
        {"local p = Framework.PatchVersion.New(); p:Nope()", "no member 'Nope' in Framework.PatchVersion"},
        {"local v = Framework.ResVersion.New(); v:GetUrl(5)", "test.lua:1: bad argument #1 to 'GetUrl' (string expected, got number)"},
        {"local v = Framework.ResVersion.New(); v:GetUrl('h', 'x')", "bad argument #2 to 'GetUrl' (int32 expected, got string)"},
        {"local v = Framework.ResVersion.New(); v:GetUrl()", "no overload of 'GetUrl' in Framework.ResVersion takes ()"},
        {"local v = Framework.ResVersion.New(); v.GetUrl('h')", "bad self to 'GetUrl' (Framework.ResVersion expected, got string"},
        {"local v = Framework.ResVersion.New(); v.readSize = 3", "property 'readSize' of Framework.ResVersion is read-only"},
        {"local v = Framework.ResVersion.New(); v.size = 'big'", "bad argument #1 to 'size' (int32 expected, got string)"},
        {"local v = Framework.ResVersion.New(); v.size = -1", "ArgumentOutOfRangeException: size must not be negative"},
        {"Framework.ResVersion.Limit = 1", "property 'Limit' of Framework.ResVersion is read-only"},
        {"local x = Framework.ResVersion.Missing", "no member 'Missing' in Framework.ResVersion"},
        {"Starter.New():TakeRef(nil)", "bad argument #1 to 'TakeRef' (Framework.ResVersion expected, got nil)"},
        {"Starter.New():TakeRef(Starter.New())", "bad argument #1 to 'TakeRef' (Framework.ResVersion expected, got Starter)"},
        {"Test.Thrower.New():Fail('a')", "test.lua:1: KeyNotFoundException: no key 'x'"},
        {"Test.Thrower.New():FailStd()", "test.lua:1: plain failure"},
    };
    for (const Case& c : cases) {
        const std::string err = ErrorOf(c.code);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.code << "\n  got: " << err;
    }
}

// Trailing arguments left out take the registered defaults; a given nil stays nil; a missing
// required argument is still an error; free functions taking the object first and static
// functions take defaults the same way.
std::string Fetch(Version& v, const std::string& url, std::optional<std::string> tag, LoadType type, bool keep) {
    // Writes each argument into the result so that the test can see what arrived. An empty tag
    // prints "-", which keeps a nil given by the script apart from the default "none".
    return v.version + "|" + url + "|" + tag.value_or("-") + "|" + std::to_string(static_cast<int>(type)) + "|" + (keep ? "keep" : "drop");
}
std::string Join(const std::string& a, const std::string& b) { return a + "+" + b; }
// A plain Lua C function, bound without argument conversion. It returns the stack height, which
// includes the object: v:Raw(1, 2) gives 3.
int Raw(lua_State* L) {
    lua_pushinteger(L, lua_gettop(L));
    return 1;
}

TEST_F(ClassBinding, TrailingArgumentsTakeTheirDefaults) {
    using engine::script::Defaults;
    // Registering the same class and name again extends the class; the constructors from SetUp
    // still work below. Defaults line up with the last parameters, so the three values cover tag,
    // type and keep, and url stays required.
    Class<Version>(s, "Framework.ResVersion")
        .Method<&Fetch>("Fetch", Defaults(std::optional<std::string>("none"), LoadType::Asynchronize, false))
        .Method<&Raw>("Raw")
        .StaticMethod<&Join>("Join", Defaults(std::string("z")));
    s.DoString(R"lua(
        local v = Framework.ResVersion("4.0", 1)
        assert(v:Fetch("u") == "4.0|u|none|1|drop", v:Fetch("u"))
        assert(v:Fetch("u", nil) == "4.0|u|-|1|drop")
        assert(v:Fetch("u", "t", Framework.ResLoadType.Synchronize) == "4.0|u|t|0|drop")
        assert(v:Fetch("u", "t", 0, true) == "4.0|u|t|0|keep")
        assert(Framework.ResVersion.Join("a") == "a+z" and Framework.ResVersion.Join("a", "b") == "a+b")
        assert(v:Raw(1, 2) == 3)
    )lua");
    // An argument left out is reported as "no value", which differs from the "got nil" of an
    // explicit nil.
    EXPECT_NE(ErrorOf("Framework.ResVersion.New():Fetch()").find("bad argument #1 to 'Fetch' (string expected, got no value)"),
              std::string::npos)
        << ErrorOf("Framework.ResVersion.New():Fetch()");
    EXPECT_NE(ErrorOf("Framework.ResVersion.New():Fetch('u', 't', 'x')").find("bad argument #3 to 'Fetch'"), std::string::npos);
    EXPECT_NE(ErrorOf("Framework.ResVersion.Fetch(1, 'u')").find("bad self to 'Fetch'"), std::string::npos);
}

TEST_F(ClassBinding, HostExceptionsBecomeLuaErrorsAfterDestructorsRan) {
    Tracker::alive = 0;
    s.DoString(R"lua(
        local ok, err = pcall(function() Test.Thrower.New():Fail("k") end)
        assert(not ok and err:find("KeyNotFoundException"))
        caught = err
    )lua");
    // Fail raised the count to 1, so zero here means its local was destroyed before the Lua error
    // reached pcall.
    EXPECT_EQ(Tracker::alive, 0);
    EXPECT_EQ(s.Top(), 0);
}

TEST_F(ClassBinding, NumbersTakeNumericStringsButNothingBecomesAString) {
    // 2^40 is 1099511627776, far above the int32 maximum of 2147483647, and must be refused rather
    // than cut down to fit.
    s.DoString(R"lua(
        local v = Framework.ResVersion.New()
        v.size = "12"
        assert(v.size == 12)
        local ok, err = pcall(function() v.version = 12 end)
        assert(not ok and err:find("string expected, got number"))
        ok, err = pcall(function() v.size = 2^40 end)
        assert(not ok and err:find("int32 expected"))
    )lua");
}

// Objects whose host side can go away: weak handles and objects with IsAlive().
struct Node {
    // Lets an object count as destroyed while its memory is still held by a shared_ptr.
    bool alive = true;
    bool IsAlive() const { return alive; }
    std::string name = "node";
    std::string Name() const { return name; }
};
struct NodeUser {
    std::string NameOf(const std::shared_ptr<Node>& n) { return n ? n->name : "absent"; }
};

TEST_F(ClassBinding, DestroyedObjectsReadAsAbsentAndFailClearly) {
    Class<Node>(s, "Engine.Node").Method<&Node::Name>("Name").Property<&Node::name>("name");
    Class<NodeUser>(s, "Engine.NodeUser").Ctor<>().Method<&NodeUser::NameOf>("NameOf");
    auto weakTarget = std::make_shared<Node>();
    auto flagged = std::make_shared<Node>();
    // The weak handle adds no owner, so weakTarget stays the only one and its reset below really
    // destroys the node.
    engine::script::Push(s.L(), std::weak_ptr<Node>(weakTarget));
    lua_setglobal(s.L(), "weakNode");
    engine::script::Push(s.L(), flagged);
    lua_setglobal(s.L(), "flagged");
    s.DoString("assert(weakNode:Name() == 'node' and flagged.name == 'node')");

    weakTarget.reset();
    // The object still exists and is still owned here; only IsAlive() now tells the binder to
    // treat it as gone.
    flagged->alive = false;
    // A dead object passed as an argument arrives as an empty pointer, so NameOf returns "absent".
    // Used as self it raises an error instead, because there is nothing to call the method on.
    s.DoString(R"lua(
        local user = Engine.NodeUser.New()
        assert(user:NameOf(weakNode) == "absent" and user:NameOf(flagged) == "absent")
        assert(tostring(weakNode) == "Engine.Node (destroyed)")
        local ok, err = pcall(function() return weakNode:Name() end)
        assert(not ok and err:find("Engine.Node has been destroyed"), err)
        ok, err = pcall(function() return flagged.name end)
        assert(not ok and err:find("Engine.Node has been destroyed"), err)
    )lua");
}

TEST_F(ClassBinding, RegistrationMistakesAreReportedToTheHost) {
    struct Unregistered {};
    struct Child : Unregistered {};
    // The mistake surfaces as a host exception during registration, not as a Lua error when a
    // script first uses the class.
    EXPECT_THROW(Class<Child>(s, "X.Child").Base<Unregistered>(), engine::InvalidOperationError);
}

}  // namespace
