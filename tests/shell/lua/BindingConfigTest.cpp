// Core.Config as the scripts see it: every value a read/write property of its type, the
// operations, errors of the operations raised to the script, and wrong-type writes refused
// with the member and argument named.
#include <string>

#include <gtest/gtest.h>

#include "shell/core/BindingsConfig.h"
#include "shell/core/Config.h"
#include "tests/shell/lua/LuaHostTestSupport.h"

namespace {

// Core::Config keeps its values in statics, so they are reset on both sides of a test: before, so
// that the defaults can be asserted, and after, so that nothing a script wrote leaks into other
// tests in the process.
class BindingConfigTest : public ::testing::Test, protected luahost_test::BindingState {
protected:
    void SetUp() override {
        Core::Config::ResetDefaults();
        Framework::BindConfig(lua);
    }
    void TearDown() override { Core::Config::ResetDefaults(); }
};

TEST_F(BindingConfigTest, ValuesReadTheirDefaultsAndWriteThrough) {
    // The reads come first, while the defaults from SetUp still stand. MaxAspect is compared with
    // a tolerance because a float widened to a Lua number is not exactly the decimal literal.
    Exec(R"(
        local C = Core.Config
        assert(C.TargetFrameRate == 30 and C.IsInAudit == true and C.IsDevMode == false)
        assert(math.abs(C.MaxAspect - 2.2222223) < 1e-6 and C.PreferResolutionWidth == 1600)
        assert(C.PhotoSaveName == 'user_icon.png' and C.AppVersion == '0.0.0' and C.Oaid == '')
        assert(C.Env == nil and C.Urls == nil and C.ChannelId == nil)
        C.TargetFrameRate = 60
        C.IsDevMode = true
        C.UnitPerPixel = 0.02
        C.Env = 'test'
        C.ResVersion = '1.0.3'
        C.Urls = { appUrl = 'https://example.org/app' }
    )");
    EXPECT_EQ(Core::Config::TargetFrameRate, 60);
    EXPECT_TRUE(Core::Config::IsDevMode);
    EXPECT_FLOAT_EQ(Core::Config::UnitPerPixel, 0.02f);
    // Env is optional: nil in Lua is the empty optional, so writing nil clears it. AppVersion is a
    // plain string and refuses nil.
    EXPECT_EQ(Core::Config::Env, std::optional<std::string>("test"));
    EXPECT_EQ(Core::Config::ResVersion, "1.0.3");
    EXPECT_EQ(Core::Config::GetAppUrl(), "https://example.org/app");
    Exec("Core.Config.Env = nil assert(Core.Config.Env == nil)");
    EXPECT_FALSE(Core::Config::Env.has_value());
}

TEST_F(BindingConfigTest, OperationsDecodeAndLookUp) {
    // The number 1 under "url" comes back as the string '1', and an absent app address gives ''
    // instead of an error. In the server's table the string '1' for familyAppsOn turns into the
    // boolean true.
    Exec(R"(
        local C = Core.Config
        C.Decode('{"env":"dev","config":"http://127.0.0.1/cfg","httpServer":{"logHttpServer":"http://log"},"url":{"a":1}}')
        assert(C.Env == 'dev' and C.UrlConfig == 'http://127.0.0.1/cfg')
        assert(C.GetHttpServer('logHttpServer') == 'http://log')
        assert(C.GetUrl('a') == '1')
        assert(C.GetAppUrl() == '')
        C.SetAppUrl('https://store/app')
        assert(C.GetAppUrl() == 'https://store/app')
        C.OverrideFromServer({ httpServer = { x = 'y' }, url = { appVersionFile = 'https://cdn.example/v.txt' }, familyAppsOn = '1' })
        assert(C.IsFamilyAppsOn == true and C.GetUrl('appVersionFile') == 'https://cdn.example/v.txt')
        assert(C.HttpServers.x == 'y')
        local same = Core.Config()
        assert(same.TargetFrameRate == C.TargetFrameRate)
    )");
    EXPECT_TRUE(Core::Config::IsFamilyAppsOn);
}

TEST_F(BindingConfigTest, ErrorsReachTheScriptNamingMemberAndArgument) {
    struct Case {
        const char* code;
        const char* message;
    };
    // Each message is a fragment searched for in the whole error. A property write reports its
    // value as argument #1, and GetUrl(42) is refused although Lua itself would turn a number into
    // a string. An unknown key raises in GetUrl, and the Decode case checks only that the script
    // position is given.
    const Case cases[] = {
        {"Core.Config.TargetFrameRate = {}", "bad argument #1 to 'TargetFrameRate' (int32 expected, got"},
        {"Core.Config.IsDevMode = 1", "bad argument #1 to 'IsDevMode' (boolean expected, got"},
        {"Core.Config.AppVersion = nil", "bad argument #1 to 'AppVersion' (string expected, got"},
        {"Core.Config.GetUrl(42)", "bad argument #1 to 'GetUrl' (string expected, got"},
        {"Core.Config.GetUrl('missing')", "missing"},
        {"Core.Config.Decode('not json')", "test:1:"},
        {"Core.Config.NoSuchValue = 1", "no member 'NoSuchValue' in Core.Config"},
    };
    for (const Case& c : cases) {
        const std::string error = ErrorOf(c.code);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.code << " -> " << error;
    }
    // The refused writes changed nothing: both values are still the defaults.
    EXPECT_EQ(Core::Config::TargetFrameRate, 30);
    EXPECT_FALSE(Core::Config::IsDevMode);
}

}  // namespace
