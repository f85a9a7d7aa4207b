// Framework.ResVersion, Framework.Countable and Framework.LuaDelegateFactory as the scripts see
// them: fields read and written through with their types, reference counts on host objects,
// UI callbacks made from Lua functions, and wrong-type errors naming member and argument.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/script/LuaDelegate.h"
#include "shell/core/BindingsCore.h"
#include "shell/core/Countable.h"
#include "shell/lua/BindingsHost.h"
#include "shell/lua/LuaDelegateFactory.h"
#include "shell/update/BindingsUpdate.h"
#include "shell/update/ResVersion.h"
#include "tests/shell/lua/LuaHostTestSupport.h"

namespace {

// The three binders cover the three types under test: each test uses one of them, and SetUp binds
// all for every test.
class BindingRecordsTest : public ::testing::Test, protected luahost_test::BindingState {
protected:
    void SetUp() override {
        Framework::BindCore(lua);
        Framework::BindUpdate(lua);
        Framework::BindHost(lua);
    }
};

TEST_F(BindingRecordsTest, ResVersionFieldsReadAndWrite) {
    // 4294967296 is 2^32, one more than an unsigned 32-bit integer can hold, so a narrowed size
    // field would read back as 0. `v` is global so the host can fetch it below. Calling the type
    // and calling its New are both ways to construct.
    Exec(R"(
        v = Framework.ResVersion()
        assert(v.version == '' and v.url == '' and v.md5 == '' and v.size == 0 and v.forceUpdate == false)
        v.version = '1.0.1'
        v.url = 'res_1.0.1.zip'
        v.md5 = 'd41d8cd98f00b204e9800998ecf8427e'
        v.size = 4294967296
        v.forceUpdate = true
        assert(Framework.ResVersion.New().size == 0)
    )");
    lua_getglobal(lua.L(), "v");
    // The shared_ptr taken here keeps the object alive by itself, so the stack slot can be popped
    // straight away.
    auto v = engine::script::Stack<std::shared_ptr<Framework::ResVersion>>::Get(lua.L(), -1);
    lua_pop(lua.L(), 1);
    // ASSERT, not EXPECT: the lines below dereference v.
    ASSERT_TRUE(v);
    EXPECT_EQ(v->version, "1.0.1");
    EXPECT_EQ(v->url, "res_1.0.1.zip");
    EXPECT_EQ(v->size, 4294967296LL);
    EXPECT_TRUE(v->forceUpdate);
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"v.url = 5", "bad argument #1 to 'url' (string expected, got"},
        {"v.forceUpdate = 'yes'", "bad argument #1 to 'forceUpdate' (boolean expected, got"},
        {"v.size = {}", "bad argument #1 to 'size' (int64 expected, got"},
        {"v.name = 'x'", "no member 'name' in Framework.ResVersion"},
    };
    // The streamed ErrorOf runs the code a second time, but only when the expectation has failed.
    for (const Case& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << ErrorOf(c.code);
    // The refused write of 5 must not have changed the url set earlier.
    EXPECT_EQ(v->url, "res_1.0.1.zip");
}

TEST_F(BindingRecordsTest, CountableCountsOnTheHostObject) {
    auto counted = std::make_shared<Framework::Countable>();
    engine::script::Push(lua.L(), counted);
    lua_setglobal(lua.L(), "counted");
    // The count goes 0, 1, 2 and back to 1, which the host then reads from the same object.
    Exec(R"(
        assert(counted:IsUnuse())
        counted:Retain()
        counted:Retain()
        assert(not counted:IsUnuse())
        counted:Release()
    )");
    EXPECT_EQ(counted->referenceCount(), 1);
    Exec("counted:Release() counted:Release() assert(counted:IsUnuse())");
    // Nothing stops the count at zero: two releases from 1 give -1, and IsUnuse() still answers
    // true there.
    EXPECT_EQ(counted->referenceCount(), -1);
    // The dot call passes no self at all, which must be reported and not crash.
    EXPECT_NE(ErrorOf("counted.Retain()").find("bad self to 'Retain'"), std::string::npos);
    // Countable objects come from the host only; calling the type is an error that says so.
    EXPECT_NE(ErrorOf("Framework.Countable()").find("Framework.Countable has no constructor"), std::string::npos);
}

TEST_F(BindingRecordsTest, UIActionsCallTheLuaFunctionWithItsCallObject) {
    // onClick writes the call object's name, or 'none' when it gets no self, so the log tells
    // whether the owner was passed.
    Exec(R"(
        calls = {}
        owner = { name = 'owner' }
        function onClick(self) calls[#calls + 1] = self and self.name or 'none' end
        withOwner = Framework.LuaDelegateFactory.CreateUIAction(onClick, owner)
        alone = Framework.LuaDelegateFactory.CreateUIAction(onClick)
        withOwner()
        alone()
        assert(Framework.LuaDelegateFactory() ~= nil)
    )");
    Exec("assert(#calls == 2 and calls[1] == 'owner' and calls[2] == 'none')");

    lua_getglobal(lua.L(), "onClick");
    // The refs hold the function and the table on their own, so both stack values can be popped
    // before the refs are used.
    engine::script::LuaFunctionRef fn(lua.L(), -1);
    lua_getglobal(lua.L(), "owner");
    engine::script::LuaTableRef owner(lua.L(), -1);
    lua_pop(lua.L(), 2);
    auto a = Framework::LuaDelegateFactory::CreateUIAction(fn, owner);
    auto b = Framework::LuaDelegateFactory::CreateUIAction(fn, owner);
    auto c = Framework::LuaDelegateFactory::CreateUIAction(fn);
    // Equality goes by function and call object, not by identity: a and b were made separately but
    // match, while c lacks the owner.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    a();
    Exec("assert(#calls == 3 and calls[3] == 'owner')");
    // Releasing fn also silences `a`, which was made from it: the action stays callable, but does
    // nothing and throws nothing.
    fn.Release();
    EXPECT_NO_THROW(a());
    Exec("assert(#calls == 3)");
    EXPECT_NE(ErrorOf("Framework.LuaDelegateFactory.CreateUIAction('x')").find("CreateUIAction"), std::string::npos);
}

}  // namespace
