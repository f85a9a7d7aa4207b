// Values crossing between the host and Lua: bytes, engine::Value, JSON, and the live list and
// map proxies.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Value.h"
#include "engine/script/Class.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaState.h"

namespace {

using engine::script::Class;
using engine::script::LuaFunctionRef;
using engine::script::LuaState;

// The return types choose how a result crosses: a mutable reference gives a live proxy, a const
// reference a read-only one, and a value a list that is separate from the catalogue.
struct Catalogue {
    std::vector<std::string> depends{"a.ab", "b.ab"};
    std::unordered_map<std::string, int> sizes{{"a.ab", 10}, {"b.ab", 20}};
    std::map<std::string, std::shared_ptr<Catalogue>> children;
    std::vector<std::string>& GetDepends() { return depends; }
    const std::vector<std::string>& ConstDepends() const { return depends; }
    std::unordered_map<std::string, int>& GetAllDatas() { return sizes; }
    std::vector<int> Copy() const { return {1, 2, 3}; }
    int Sum(const std::vector<int>& v) const {
        int s = 0;
        for (int x : v) s += x;
        return s;
    }
    engine::Bytes Echo(const engine::Bytes& b) const { return b; }
    engine::Json Parse(const std::string& text) const { return engine::Json::parse(text); }
    std::string Dump(const engine::Json& j) const { return j.dump(); }
    engine::Value Same(const engine::Value& v) const { return v; }
};

class ValueCrossing : public ::testing::Test {
protected:
    // Registers the type, then publishes one instance as the Lua global "cat". It is pushed as a
    // shared_ptr, so the script and the fixture co-own the same object and a test can change it
    // from either side.
    void SetUp() override {
        Class<Catalogue>(s, "Framework.ResDependData")
            .Ctor<>()
            .Method<&Catalogue::GetDepends>("GetDepends")
            .Method<&Catalogue::ConstDepends>("ConstDepends")
            .Method<&Catalogue::GetAllDatas>("GetAllDatas")
            .Method<&Catalogue::Copy>("Copy")
            .Method<&Catalogue::Sum>("Sum")
            .Method<&Catalogue::Echo>("Echo")
            .Method<&Catalogue::Parse>("Parse")
            .Method<&Catalogue::Dump>("Dump")
            .Method<&Catalogue::Same>("Same")
            .Property<&Catalogue::children>("children");
        cat = std::make_shared<Catalogue>();
        engine::script::Push(s.L(), cat);
        lua_setglobal(s.L(), "cat");
    }
    // Members are destroyed in reverse order: the fixture gives up its own reference to the
    // catalogue first, then the Lua state goes with whatever references it still holds.
    LuaState s;
    std::shared_ptr<Catalogue> cat;
};

// The Lua string is 7 bytes long, with a zero at each end and the non-ASCII byte 255 inside, so a
// conversion that stopped at a terminator or checked the encoding would fail here.
TEST_F(ValueCrossing, BytesAreBinarySafeStringsBothWays) {
    s.DoString(R"lua(
        local b = "\0\1\255abc\0"
        local back = cat:Echo(b)
        assert(#back == 7 and back == b)
    )lua");
    // The first byte is zero: measured as a C string this would have length 0, while lua_objlen
    // must report 4.
    const engine::Bytes raw{0, 255, 0, 7};
    engine::script::Push(s.L(), raw);
    EXPECT_EQ(lua_objlen(s.L(), -1), 4u);
    EXPECT_EQ(engine::script::Stack<engine::Bytes>::Get(s.L(), -1), raw);
    lua_pop(s.L(), 1);
}

// Proxy indexes start at 0, also in iter(), whereas ToTable() gives an ordinary Lua table starting
// at 1. The map starts with 10 and 20, and set_Item adds 30, which makes the sum 60. A missing key
// reads as nil through [] and TryGetValue.
TEST_F(ValueCrossing, ListsAndMapsHandedOutByReferenceStayLive) {
    s.DoString(R"lua(
        local deps = cat:GetDepends()
        assert(deps.Count == 2 and #deps == 2 and deps[0] == "a.ab" and deps:get_Item(1) == "b.ab")
        deps:Add("c.ab")
        deps[0] = "z.ab"
        local seen = {}
        for i, v in deps:iter() do seen[#seen + 1] = i .. "=" .. v end
        assert(table.concat(seen, ",") == "0=z.ab,1=b.ab,2=c.ab")
        assert(deps:Contains("c.ab") and deps:IndexOf("b.ab") == 1 and deps:IndexOf("q") == -1)
        local t = deps:ToTable()
        assert(t[1] == "z.ab" and #t == 3)

        local datas = cat:GetAllDatas()
        assert(datas.Count == 2 and datas["a.ab"] == 10 and datas:get_Item("b.ab") == 20)
        assert(datas:ContainsKey("a.ab") and not datas:ContainsKey("x"))
        local found, v = datas:TryGetValue("x")
        assert(found == false and v == nil and datas["x"] == nil)
        datas:set_Item("c.ab", 30)
        local sum = 0
        for k, n in datas:iter() do sum = sum + n end
        assert(sum == 60)
    )lua");
    // The script's writes must have landed in the host's own containers, not in copies.
    EXPECT_EQ(cat->depends, (std::vector<std::string>{"z.ab", "b.ab", "c.ab"}));
    EXPECT_EQ(cat->sizes.at("c.ab"), 30);

    // Changes made by the host show through a proxy the script already holds.
    s.DoString("held = cat:GetDepends()");
    // push_back may move the vector's storage, so the proxy has to go through the vector on each
    // access instead of remembering its elements. Three entries plus this one give Count 4 and
    // last index 3.
    cat->depends.push_back("late.ab");
    s.DoString("assert(held.Count == 4 and held[3] == 'late.ab')");
}

// Each script must raise a LuaError whose text contains the given fragment. The list has two
// entries, so both 5 and -1 lie outside 0..1. Add(3) shows that a number is not turned into a
// string, and that arguments are counted after self. On a map, get_Item raises for a missing key
// where [] gives nil.
TEST_F(ValueCrossing, ProxyErrorsAndReadOnlyViews) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"local d = cat:GetDepends(); return d[5]", "IndexOutOfRangeException: index"},
        {"local d = cat:GetDepends(); return d[-1]", "out of range (Count 2)"},
        {"local d = cat:GetDepends(); d:Add(3)", "bad argument #1 to 'Add' (string expected, got number)"},
        {"local d = cat:ConstDepends(); d:Add('x')", "list is read-only"},
        {"local m = cat:GetAllDatas(); return m:get_Item('none')", "KeyNotFoundException: the key 'none' is not in the map"},
        {"local d = cat:GetDepends(); d:Nope()", "no member 'Nope' in Engine.List"},
    };
    // A script that raises nothing reaches ADD_FAILURE, and an exception of another type leaves
    // the loop and fails the test through gtest.
    for (const Case& c : cases) {
        try {
            s.DoString(c.code, "@proxy.lua");
            ADD_FAILURE() << "no error from " << c.code;
        } catch (const engine::script::LuaError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.code << "\n  got: " << e.what();
        }
    }
}

// The catalogue starts with two owners, the Lua global and the fixture. Both are dropped while the
// script keeps just the list proxy, which has to hold the catalogue because the vector lives
// inside it.
TEST_F(ValueCrossing, ProxyKeepsItsOwnerAlive) {
    s.DoString("held = cat:GetDepends(); cat = nil");
    std::weak_ptr<Catalogue> watch = cat;
    cat.reset();
    s.Collect();
    // Stops here on failure, since the next script reads through the proxy.
    ASSERT_FALSE(watch.expired());
    s.DoString("assert(held[0] == 'a.ab')");
    // Dropping the proxy must release the last reference; the full collection makes Lua do so now
    // rather than at some later time.
    s.DoString("held = nil");
    s.Collect();
    EXPECT_TRUE(watch.expired());
}

// A parameter of type vector accepts a plain table (4 + 5 + 6 = 15) as well as a list proxy (1 + 2
// + 3 = 6). One element of the wrong type fails the whole call instead of being skipped.
TEST_F(ValueCrossing, ListsByValueAndFromTables) {
    s.DoString(R"lua(
        local c = cat:Copy()
        assert(c.Count == 3 and c[2] == 3)
        assert(cat:Sum({4, 5, 6}) == 15 and cat:Sum(c) == 6)
        local ok, err = pcall(function() return cat:Sum({1, "x"}) end)
        assert(not ok and err:find("list"))
        local kids = cat.children
        assert(kids.Count == 0)
    )lua");
}

TEST_F(ValueCrossing, JsonBecomesTablesAndBack) {
    s.DoString(R"lua(
        local j = cat:Parse('{"name":"demo","list":[1,2,{"x":null}],"empty":[],"obj":{},"flag":true}')
        assert(j.name == "demo" and j.flag == true and j.list[1] == 1)
        assert(type(j.list[3].x) == "userdata")  -- null is kept (the light userdata NULL)
        assert(#j.list == 3)
        roundTrip = cat:Dump(j)
        assert(cat:Dump({1, 2, 3}) == "[1,2,3]")
        assert(cat:Dump({a = 1.5}) == '{"a":1.5}')
        assert(cat:Dump({}) == "{}")
        local ok, err = pcall(function() return cat:Dump({f = print}) end)
        assert(not ok and err:find("FormatException"))
        local cyc = {}; cyc.self = cyc
        ok, err = pcall(function() return cat:Dump(cyc) end)
        assert(not ok and err:find("nested too deeply"))
    )lua");
    // Tables nest as deep as JSON is read elsewhere, and no deeper.
    s.DoString("maxDepth = " + std::to_string(engine::kMaxJsonDepth));
    // nest(n) builds n tables, one inside the other: nest(3) is {{{}}}. Each level writes an
    // opening and a closing bracket, so the text at the limit is longer than maxDepth.
    s.DoString(R"lua(
        local function nest(n) local t = {} for _ = 2, n do t = {t} end return t end
        assert(#cat:Dump(nest(maxDepth)) > maxDepth)
        local ok, err = pcall(function() return cat:Dump(nest(maxDepth + 1)) end)
        assert(not ok and err:find("nested too deeply"))
    )lua");
    // The text is parsed before the pop, because the pointer from lua_tostring is valid just while
    // the string stays on the stack. Comparing parsed values also avoids depending on key order.
    lua_getglobal(s.L(), "roundTrip");
    const engine::Json back = engine::Json::parse(lua_tostring(s.L(), -1));
    lua_pop(s.L(), 1);
    EXPECT_EQ(back.at("empty"), engine::Json::array());
    EXPECT_EQ(back.at("obj"), engine::Json::object());
    EXPECT_TRUE(back.at("list").at(2).at("x").is_null());
    EXPECT_EQ(back.at("name"), "demo");
}

// Lua compares tables and functions by identity, so == holds here because the very same object
// came back, not an equal copy.
TEST_F(ValueCrossing, ValuesKeepTheirKindAndLuaValuesComeBackAsThemselves) {
    s.DoString(R"lua(
        local t = {}
        local f = function() return 1 end
        assert(cat:Same(t) == t and cat:Same(f) == f)
        assert(cat:Same(3) == 3)
        assert(cat:Same(2.5) == 2.5 and cat:Same("s") == "s" and cat:Same(true) == true and cat:Same(nil) == nil)
        assert(cat:Same(cat) == cat)
    )lua");
    // A Lua number with no fraction becomes an integer Value, and 7.25 does not. Both stay on the
    // stack until the pop of 2.
    lua_pushnumber(s.L(), 7);
    EXPECT_TRUE(engine::script::Stack<engine::Value>::Get(s.L(), -1).IsInt());
    lua_pushnumber(s.L(), 7.25);
    EXPECT_FALSE(engine::script::Stack<engine::Value>::Get(s.L(), -1).IsInt());
    lua_pop(s.L(), 2);

    // An unregistered host object passes through Lua and comes back as itself.
    struct Opaque {
        int x = 4;
    };
    // Opaque is never bound with Class, so Lua can do no more than carry it. The pointer
    // comparison at the end proves that the same instance returns.
    auto o = std::make_shared<Opaque>();
    engine::script::Push(s.L(), engine::Value(o));
    const engine::Value back = engine::script::Stack<engine::Value>::Get(s.L(), -1);
    lua_pop(s.L(), 1);
    ASSERT_TRUE(back.IsObject());
    EXPECT_EQ(back.AsObject().As<Opaque>().get(), o.get());
}

}  // namespace
