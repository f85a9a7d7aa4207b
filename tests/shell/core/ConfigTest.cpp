/*
 * Takes the static settings through their three stages: the local text, the channel text and the
 * server's answer. Decode fills the environment, the configuration address and the two maps,
 * DecodeChannel adds identifiers and puts two addresses into the url map, and OverrideFromServer
 * replaces both maps whole. A refused input must leave the settings as they were, so those tests
 * load good values first and compare them after the error. The fields are static and outlive a
 * test, which is why the fixture resets them around each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "shell/core/Config.h"

namespace {

using Core::Config;
using engine::Json;

// Pins the types at compile time. The default checks below compare with float expressions such as
// 20.0f / 9.0f, and a double field would hold a different value.
static_assert(std::is_same_v<decltype(Config::MaxAspect), float>);
static_assert(std::is_same_v<decltype(Config::UI_MatchWidthOrHeight), float>);
static_assert(std::is_same_v<decltype(Config::TargetFrameRate), std::int32_t>);

// The server map mixes a string, a number and an object to show how each is turned into text. The
// url map has an appUrl of its own, so a later stage that replaces it can be noticed.
const char* kConfigText = R"({
  "env": "test",
  "config": "http://127.0.0.1:8080/config",
  "httpServer": {"logHttpServer": "http://127.0.0.1:8080/log", "port": 8080, "nested": {"a": [1, 2]}},
  "url": {"help": "http://127.0.0.1/help", "appUrl": "http://old/app"}
})";

// "version" and "appUrl" both end up in the url map, the first under the key appVersionFile. The
// identifiers get fields of their own.
const char* kChannelText = R"({
  "channelId": "oppo",
  "version": "http://cdn/version.txt",
  "appUrl": "http://store/app",
  "wechat": {"appId": "wx123"},
  "baidu": {"appKey": "bd456"}
})";

class ConfigTest : public ::testing::Test {
protected:
    // Resetting before the test guards against other tests in the process that changed the fields,
    // and resetting after it does the same for those that follow.
    void SetUp() override { Config::ResetDefaults(); }
    void TearDown() override { Config::ResetDefaults(); }
};

TEST_F(ConfigTest, StartsWithTheCompiledInDefaults) {
    // The fields are changed first, by decoding and by hand, so that a reset that does nothing
    // fails the checks.
    Config::Decode(kConfigText);
    Config::IsInAudit = false;
    Config::MaxAspect = 1.0f;
    Config::Oaid = "x";
    Config::ResetDefaults();

    EXPECT_FALSE(Config::IsDevMode);
    EXPECT_EQ(Config::MaxAspect, 20.0f / 9.0f);
    EXPECT_EQ(Config::MinAspect, 4.0f / 3.0f);
    EXPECT_EQ(Config::PreferResolutionWidth, 1600.0f);
    EXPECT_EQ(Config::PreferResolutionHeight, 960.0f);
    EXPECT_EQ(Config::UnitPerPixel, 0.01f);
    EXPECT_EQ(Config::UI_MatchWidthOrHeight, 0.0f);
    EXPECT_EQ(Config::TargetFrameRate, 30);
    // These are unset, not merely empty: the whole condition is true as soon as one of the seven
    // holds a value.
    EXPECT_FALSE(Config::UrlConfig || Config::HttpServers || Config::Urls || Config::ChannelId ||
                 Config::WeChatAppId || Config::BaiDuAppKey || Config::Env);
    EXPECT_EQ(Config::PhotoSavePath, "temp");
    EXPECT_EQ(Config::PhotoSaveName, "user_icon.png");
    for (const std::string* v : {&Config::LatestVersion, &Config::AppVersion, &Config::LocalVersion, &Config::ResVersion})
        EXPECT_EQ(*v, "0.0.0");
    EXPECT_FALSE(Config::IsInstallNewApp);
    EXPECT_TRUE(Config::IsInAudit);
    EXPECT_FALSE(Config::IsFamilyAppsOn);
    EXPECT_EQ(Config::Oaid, "");
    EXPECT_EQ(Config::HwTrackId, "");
}

TEST_F(ConfigTest, DecodeFillsTheLocalConfigurationAndLookupsGiveTextForms) {
    Config::Decode(kConfigText);
    EXPECT_EQ(Config::Env, "test");
    EXPECT_EQ(Config::UrlConfig, "http://127.0.0.1:8080/config");
    EXPECT_EQ(Config::GetHttpServer("logHttpServer"), "http://127.0.0.1:8080/log");
    // A string is returned without quotes, a number as its digits and an object as compact JSON.
    EXPECT_EQ(Config::GetHttpServer("port"), "8080");
    EXPECT_EQ(Config::GetHttpServer("nested"), R"({"a":[1,2]})");
    EXPECT_EQ(Config::GetUrl("help"), "http://127.0.0.1/help");
    EXPECT_EQ(Config::GetAppUrl(), "http://old/app");

    std::vector<std::string> keys;
    // Sorted keys would put "nested" before "port", so this order shows that the map keeps the
    // order of the text.
    for (const auto& [k, v] : Config::HttpServers->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"logHttpServer", "port", "nested"}));  // file order

    // The error is caught by hand because its message has to name the key, which a plain check of
    // the type wouldn't see.
    try {
        Config::GetUrl("missing");
        FAIL() << "no error for a missing key";
    } catch (const engine::KeyNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
    }
}

TEST_F(ConfigTest, NullMapsLeaveNothingToLookUp) {
    // A null map is accepted and leaves the map unset, whereas a missing key or another type is
    // refused.
    Config::Decode(R"({"env":"prod","config":"http://c","httpServer":null,"url":null})");
    EXPECT_FALSE(Config::HttpServers.has_value());
    EXPECT_FALSE(Config::Urls.has_value());
    EXPECT_THROW(Config::GetHttpServer("logHttpServer"), engine::KeyNotFoundError);
    EXPECT_THROW(Config::GetUrl("appVersionFile"), engine::KeyNotFoundError);
    // The application address is optional: where GetUrl throws for a missing key, GetAppUrl
    // answers with an empty string.
    EXPECT_EQ(Config::GetAppUrl(), "");

    // The channel stage creates the map it writes into.
    Config::DecodeChannel(kChannelText);
    EXPECT_EQ(Config::GetUrl("appVersionFile"), "http://cdn/version.txt");
    EXPECT_EQ(Config::GetAppUrl(), "http://store/app");
}

TEST_F(ConfigTest, DecodeRefusesBadTextsAndChangesNothing) {
    Config::Decode(kConfigText);
    // A copy, since a reference would follow any change and the comparison below would hold
    // whatever Decode did.
    const Json before = *Config::HttpServers;
    struct Case {
        const char* text;
        const char* named;  // part of the error text
    };
    // The first three texts aren't a JSON object at all. The others leave out one key or give it
    // the wrong type, and the error has to name that key.
    const Case cases[] = {
        {"", "JSON object"},
        {"not json", "JSON object"},
        {"[1,2]", "JSON object"},
        {R"({"config":"c","httpServer":{},"url":{}})", "\"env\""},
        {R"({"env":1,"config":"c","httpServer":{},"url":{}})", "\"env\""},
        {R"({"env":"e","httpServer":{"x":"y"},"url":{}})", "\"config\""},
        {R"({"env":"e","config":"c","url":{}})", "\"httpServer\""},
        {R"({"env":"e","config":"c","httpServer":"h","url":{}})", "\"httpServer\""},
        {R"({"env":"e","config":"c","httpServer":{}})", "\"url\""},
        {R"({"env":"e","config":"c","httpServer":{},"url":[1]})", "\"url\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Config::Decode(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const engine::Error& e) {
            // A refusal may be either of these two types. Catching the common base lets one loop
            // handle both, and this line rejects any other error.
            EXPECT_TRUE(dynamic_cast<const engine::FormatError*>(&e) || dynamic_cast<const engine::DecodeError*>(&e));
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        // The fields must not be written while the text is still being checked. With {"env":"e",
        // ..., "url":[1]} the fault is in the last key, and writing along the way would leave Env
        // as "e".
        EXPECT_EQ(Config::Env, "test");
        EXPECT_EQ(Config::UrlConfig, "http://127.0.0.1:8080/config");
        EXPECT_EQ(*Config::HttpServers, before);
        EXPECT_EQ(Config::GetAppUrl(), "http://old/app");
    }
}

// Texts nested far deeper than any configuration are refused as no JSON object, before the
// deep value can be copied into the maps (which used to overflow the stack).
TEST_F(ConfigTest, DeeplyNestedTextsAreDecodeErrorsAndChangeNothing) {
    Config::Decode(kConfigText);
    Config::DecodeChannel(kChannelText);
    // 150000 brackets opened and closed again form valid JSON syntax, so depth is the one thing
    // wrong with this value.
    const std::string deep = std::string(150000, '[') + std::string(150000, ']');
    // The other keys are acceptable, with a null url allowed, so nothing else can cause the
    // refusal.
    const std::string config = R"({"env":"e","config":"c","url":null,"httpServer":{"a":)" + deep + "}}";
    const std::string channel = R"({"channelId":"x","appUrl":"u","wechat":{"appId":"w"},"baidu":{"appKey":)" + deep + "}}";
    EXPECT_THROW(Config::Decode(config), engine::DecodeError);
    // appKey would be refused for its type as well, but the error has to be the decoding one, so
    // the depth is caught before the fields are looked at.
    EXPECT_THROW(Config::DecodeChannel(channel), engine::DecodeError);
    EXPECT_EQ(Config::Env, "test");
    EXPECT_EQ(Config::GetHttpServer("logHttpServer"), "http://127.0.0.1:8080/log");
    EXPECT_EQ(Config::ChannelId, "oppo");
}

TEST_F(ConfigTest, ChannelSetsIdsAndUrlsUntilTheServerReplacesThem) {
    Config::Decode(kConfigText);
    Config::DecodeChannel(kChannelText);
    EXPECT_EQ(Config::ChannelId, "oppo");
    EXPECT_EQ(Config::WeChatAppId, "wx123");
    EXPECT_EQ(Config::BaiDuAppKey, "bd456");
    // The channel's "version" is found under this name.
    EXPECT_EQ(Config::GetUrl("appVersionFile"), "http://cdn/version.txt");
    EXPECT_EQ(Config::GetAppUrl(), "http://store/app");
    EXPECT_EQ(Config::GetUrl("help"), "http://127.0.0.1/help");  // local entries stay

    engine::LogCapture quiet;
    // The maps are replaced, not merged. The new url map has just "other", so the channel's
    // addresses and the local "help" are all gone afterwards.
    Config::OverrideFromServer(Json::parse(R"({"httpServer":{"logHttpServer":"http://s/log"},"url":{"other":"o"}})"));
    EXPECT_EQ(Config::GetAppUrl(), "");
    EXPECT_THROW(Config::GetUrl("appVersionFile"), engine::KeyNotFoundError);
    EXPECT_THROW(Config::GetUrl("help"), engine::KeyNotFoundError);
    EXPECT_EQ(Config::GetHttpServer("logHttpServer"), "http://s/log");
}

TEST_F(ConfigTest, ChannelWithoutVersionKeepsTheVersionFileUrlAbsent) {
    Config::Decode(kConfigText);
    // The key is missing in the first round and null in the second. The fragment brings its own
    // comma, so both texts stay valid JSON.
    for (const char* version : {"", R"("version": null,)"}) {
        Config::DecodeChannel(std::string("{") + version +
                              R"("channelId":"c","appUrl":"a","wechat":{"appId":"w"},"baidu":{"appKey":"b"}})");
        EXPECT_FALSE(Config::Urls->contains("appVersionFile"));
        EXPECT_EQ(Config::GetAppUrl(), "a");
    }
}

TEST_F(ConfigTest, DecodeChannelRefusesBadTextsAndChangesNothing) {
    Config::Decode(kConfigText);
    Config::DecodeChannel(kChannelText);
    // The channel stage writes into the url map that Decode created, so the whole map is compared
    // and not just the two addresses.
    const Json urlsBefore = *Config::Urls;
    // Apart from "{}" and "[]", each text has one fault. A version of 7 is refused, although null
    // and a missing version are allowed.
    const char* cases[] = {
        "{}",
        R"({"version":"v","appUrl":"a","wechat":{"appId":"w"},"baidu":{"appKey":"b"}})",
        R"({"channelId":"c","version":7,"appUrl":"a","wechat":{"appId":"w"},"baidu":{"appKey":"b"}})",
        R"({"channelId":"c","version":"v","wechat":{"appId":"w"},"baidu":{"appKey":"b"}})",
        R"({"channelId":"c","version":"v","appUrl":"a","baidu":{"appKey":"b"}})",
        R"({"channelId":"c","version":"v","appUrl":"a","wechat":"w","baidu":{"appKey":"b"}})",
        R"({"channelId":"c","version":"v","appUrl":"a","wechat":{},"baidu":{"appKey":"b"}})",
        R"({"channelId":"c","version":"v","appUrl":"a","wechat":{"appId":"w"},"baidu":{"appKey":5}})",
        "[]",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Config::DecodeChannel(text), engine::Error);
        EXPECT_EQ(Config::ChannelId, "oppo");
        EXPECT_EQ(Config::WeChatAppId, "wx123");
        EXPECT_EQ(Config::BaiDuAppKey, "bd456");
        // In the text with appKey 5 the version and the address are valid. Storing them as they
        // are read would leave "v" and "a" in the map before the error is found.
        EXPECT_EQ(*Config::Urls, urlsBefore);
    }
}

TEST_F(ConfigTest, ServerAnswerIsLoggedEntryByEntryInMapOrder) {
    engine::LogCapture log;
    Config::OverrideFromServer(Json::parse(
        R"({"httpServer":{"z":"http://z","a":1},"url":{"appVersionFile":"http://v","deep":{"k":true}}})"));
    std::vector<std::string> lines;
    for (const auto& l : log.Lines()) {
        // Accepted entries are logged at the plain level, with no warning among them.
        EXPECT_EQ(l.type, engine::LogType::Log);
        lines.push_back(l.text);
    }
    // Server entries come before the url entries. "z" stands before "a", so the keys aren't
    // sorted, and values that aren't strings appear as JSON text.
    EXPECT_EQ(lines, (std::vector<std::string>{"z=http://z", "a=1", "appVersionFile=http://v", R"(deep={"k":true})"}));
}

// The server may move the version file to another web address, never onto a file of the
// device: a local version file would let archives come from local files.
TEST_F(ConfigTest, ServerVersionFileMustBeAWebAddress) {
    struct Case {
        const char* url;
        bool kept;
    };
    // Only http and https addresses are kept, and the scheme may be in capitals. A bare path, a
    // file address, ftp and an empty string are all dropped.
    const Case cases[] = {
        {"https://cdn.example/version.txt", true}, {"HTTP://127.0.0.1:8765/version.txt", true},
        {"file:///tmp/version.txt", false},        {"/data/version.txt", false},
        {"version.txt", false},                    {"ftp://cdn/version.txt", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        engine::LogCapture log;
        // "other" is there to show that a refused version file costs that one entry and not the
        // rest of the answer.
        Json answer = Json::parse(R"({"httpServer":{},"url":{"other":"o"}})");
        answer["url"]["appVersionFile"] = c.url;
        Config::OverrideFromServer(answer);
        EXPECT_EQ(Config::Urls->contains("appVersionFile"), c.kept);
        EXPECT_EQ(Config::GetUrl("other"), "o");
        bool warned = false;
        for (const auto& l : log.Lines()) warned = warned || l.type == engine::LogType::Warning;
        // There is a warning exactly when the entry is dropped, also for the empty string.
        EXPECT_EQ(warned, !c.kept);
    }
}

TEST_F(ConfigTest, FamilyAppsSwitchIsOnOnlyForTheInteger1) {
    struct Case {
        const char* value;  // JSON text of "familyAppsOn", or null for a missing key
        bool startsAs;
        bool expected;
    };
    // Where a value is given, the switch starts at the opposite of the expected result, so leaving
    // it alone would fail. Spaces and a plus sign are accepted around the 1 in a string, but 1.0
    // and true don't count as the integer. A missing key keeps the switch as it was, which is
    // tried from both states.
    const Case cases[] = {
        {"1", false, true},     {R"("1")", false, true}, {R"(" +1 ")", false, true},
        {"0", true, false},     {R"("0")", true, false}, {"2", true, false},
        {R"("abc")", true, false}, {"1.0", true, false},  {"true", true, false},
        {R"("99999999999")", true, false},
        {nullptr, true, true},  {nullptr, false, false},
    };
    engine::LogCapture quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        Config::IsFamilyAppsOn = c.startsAs;
        Json answer = Json::parse(R"({"httpServer":{},"url":{}})");
        // For a missing key nothing is assigned, as a JSON null would still be a key that is
        // present.
        if (c.value) answer["familyAppsOn"] = Json::parse(c.value);
        Config::OverrideFromServer(answer);
        EXPECT_EQ(Config::IsFamilyAppsOn, c.expected);
    }
}

TEST_F(ConfigTest, MalformedServerAnswerChangesNothing) {
    Config::Decode(kConfigText);
    // The switch starts off and the malformed objects ask for it to be on, so applying it before
    // the maps are checked would show.
    Config::IsFamilyAppsOn = false;
    const Json servers = *Config::HttpServers, urls = *Config::Urls;
    engine::LogCapture log;
    // Here a null httpServer is an error, unlike in the local text, where it means that there is
    // no map.
    for (const char* text : {"[]", "\"x\"", R"({"url":{},"familyAppsOn":1})", R"({"httpServer":{},"familyAppsOn":1})",
                             R"({"httpServer":null,"url":{},"familyAppsOn":1})",
                             R"({"httpServer":{},"url":"u","familyAppsOn":1})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Config::OverrideFromServer(Json::parse(text)), engine::FormatError);
        EXPECT_EQ(*Config::HttpServers, servers);
        EXPECT_EQ(*Config::Urls, urls);
        EXPECT_FALSE(Config::IsFamilyAppsOn);
    }
    // The entries are logged after the checks have passed, so a refused answer leaves no line
    // behind.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ConfigTest, SetAppUrlAddsOrReplacesInPlace) {
    Config::SetAppUrl("http://first");  // no map yet
    EXPECT_EQ(Config::GetAppUrl(), "http://first");

    // appUrl stands between two other keys, so the dump shows that a replaced value keeps its
    // place instead of moving to the end.
    Config::Decode(R"({"env":"e","config":"c","httpServer":{},"url":{"a":"1","appUrl":"old","b":"2"}})");
    Config::SetAppUrl("new");
    EXPECT_EQ(Config::GetAppUrl(), "new");
    EXPECT_EQ(Config::Urls->dump(), R"({"a":"1","appUrl":"new","b":"2"})");

    // The map exists but has no appUrl, so the new key goes after the ones already there.
    Config::Decode(R"({"env":"e","config":"c","httpServer":{},"url":{"a":"1"}})");
    Config::SetAppUrl("added");
    EXPECT_EQ(Config::Urls->dump(), R"({"a":"1","appUrl":"added"})");
}

}  // namespace
