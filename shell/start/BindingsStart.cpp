#include "shell/start/BindingsStart.h"

#include "engine/script/Class.h"
#include "shell/start/Config.h"

namespace Framework {

namespace {

// Core.Config() / Core.Config.New(): the configuration is one static record, so "an instance"
// is the class table itself, through which every value reads and writes as on the class.
int NewConfig(lua_State* L) {
    // The lookup runs at each call, so New returns whatever Core.Config is at that moment, or nil
    // when the global Core is not a table. Only the top stack value is returned; the Core table
    // below it is discarded by Lua.
    lua_getglobal(L, "Core");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "Config");
    else lua_pushnil(L);
    return 1;
}

// These wrappers take a std::string where Config takes a std::string_view. The string lives until
// the call ends, and Config keeps its own copies, so no view outlasts its text. OverrideFromServer
// and GetAppUrl have no view parameter and are bound directly.
void DecodeText(const std::string& args) { Core::Config::Decode(args); }
void DecodeChannelText(const std::string& args) { Core::Config::DecodeChannel(args); }
void SetAppUrlText(const std::string& appUrl) { Core::Config::SetAppUrl(appUrl); }
std::string GetUrlText(const std::string& key) { return Core::Config::GetUrl(key); }
std::string GetHttpServerText(const std::string& key) { return Core::Config::GetHttpServer(key); }

}  // namespace

void BindStart(engine::script::LuaState& lua) {
    using Core::Config;
    engine::script::Class<Config>(lua, "Core.Config")
        .StaticMethod("New", &NewConfig)
        .StaticMethod("Decode", &DecodeText)
        .StaticMethod("OverrideFromServer", &Config::OverrideFromServer)
        .StaticMethod("DecodeChannel", &DecodeChannelText)
        .StaticMethod("SetAppUrl", &SetAppUrlText)
        .StaticMethod("GetAppUrl", &Config::GetAppUrl)
        .StaticMethod("GetHttpServer", &GetHttpServerText)
        .StaticMethod("GetUrl", &GetUrlText)
        .StaticField("IsDevMode", &Config::IsDevMode)
        .StaticField("MaxAspect", &Config::MaxAspect)
        .StaticField("MinAspect", &Config::MinAspect)
        .StaticField("PreferResolutionWidth", &Config::PreferResolutionWidth)
        .StaticField("PreferResolutionHeight", &Config::PreferResolutionHeight)
        .StaticField("UnitPerPixel", &Config::UnitPerPixel)
        .StaticField("UI_MatchWidthOrHeight", &Config::UI_MatchWidthOrHeight)
        .StaticField("TargetFrameRate", &Config::TargetFrameRate)
        .StaticField("UrlConfig", &Config::UrlConfig)
        .StaticField("HttpServers", &Config::HttpServers)
        .StaticField("Urls", &Config::Urls)
        .StaticField("PhotoSavePath", &Config::PhotoSavePath)
        .StaticField("PhotoSaveName", &Config::PhotoSaveName)
        .StaticField("ChannelId", &Config::ChannelId)
        .StaticField("WeChatAppId", &Config::WeChatAppId)
        .StaticField("BaiDuAppKey", &Config::BaiDuAppKey)
        .StaticField("LatestVersion", &Config::LatestVersion)
        .StaticField("AppVersion", &Config::AppVersion)
        .StaticField("LocalVersion", &Config::LocalVersion)
        .StaticField("ResVersion", &Config::ResVersion)
        .StaticField("Env", &Config::Env)
        .StaticField("IsInstallNewApp", &Config::IsInstallNewApp)
        .StaticField("IsInAudit", &Config::IsInAudit)
        .StaticField("IsFamilyAppsOn", &Config::IsFamilyAppsOn)
        .StaticField("Oaid", &Config::Oaid)
        .StaticField("HwTrackId", &Config::HwTrackId);
}

}  // namespace Framework
