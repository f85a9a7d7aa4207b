/*
 * Exposes the static configuration record to Lua as Core.Config, so scripts and C++ work on the
 * same values. BindConfig ties script names to Config's static functions and fields, some through
 * thin text wrappers. No object is ever created: New looks up the registered class table and
 * returns it.
 */
#include "shell/core/BindingsConfig.h"

#include "engine/script/Class.h"
#include "shell/core/Config.h"

namespace Framework {

namespace {

// Core.Config() / Core.Config.New(): the configuration is one static record, so "an instance"
// is the class table itself, through which every value reads and writes as on the class.
int NewConfig(lua_State* L) {
    // The lookup happens at each call, through the global table. Core is tested first because
    // indexing nil would raise a Lua error; without a Core table the result is nil.
    lua_getglobal(L, "Core");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "Config");
    else lua_pushnil(L);
    // Returning 1 hands over only the top stack value, Config or nil; Lua discards the Core value
    // left beneath it.
    return 1;
}

// These wrappers give the binding one plain string parameter each. The three setters return
// nothing to the script, and none of the five catches what Config raises.
void DecodeText(const std::string& args) { Core::Config::Decode(args); }
void DecodeChannelText(const std::string& args) { Core::Config::DecodeChannel(args); }
void SetAppUrlText(const std::string& appUrl) { Core::Config::SetAppUrl(appUrl); }
std::string GetUrlText(const std::string& key) { return Core::Config::GetUrl(key); }
std::string GetHttpServerText(const std::string& key) { return Core::Config::GetHttpServer(key); }

}  // namespace

// The quoted names are what scripts use, so renaming one breaks its callers even though the C++
// still compiles.
void BindConfig(engine::script::LuaState& lua) {
    using Core::Config;
    engine::script::Class<Config>(lua, "Core.Config")
        .StaticMethod<&NewConfig>("New")
        .StaticMethod<&DecodeText>("Decode")
        .StaticMethod<&Config::OverrideFromServer>("OverrideFromServer")
        .StaticMethod<&DecodeChannelText>("DecodeChannel")
        .StaticMethod<&SetAppUrlText>("SetAppUrl")
        .StaticMethod<&Config::GetAppUrl>("GetAppUrl")
        .StaticMethod<&GetHttpServerText>("GetHttpServer")
        .StaticMethod<&GetUrlText>("GetUrl")
        .StaticField<&Config::IsDevMode>("IsDevMode")
        .StaticField<&Config::MaxAspect>("MaxAspect")
        .StaticField<&Config::MinAspect>("MinAspect")
        .StaticField<&Config::PreferResolutionWidth>("PreferResolutionWidth")
        .StaticField<&Config::PreferResolutionHeight>("PreferResolutionHeight")
        .StaticField<&Config::UnitPerPixel>("UnitPerPixel")
        .StaticField<&Config::UI_MatchWidthOrHeight>("UI_MatchWidthOrHeight")
        .StaticField<&Config::TargetFrameRate>("TargetFrameRate")
        .StaticField<&Config::UrlConfig>("UrlConfig")
        .StaticField<&Config::HttpServers>("HttpServers")
        .StaticField<&Config::Urls>("Urls")
        .StaticField<&Config::PhotoSavePath>("PhotoSavePath")
        .StaticField<&Config::PhotoSaveName>("PhotoSaveName")
        .StaticField<&Config::ChannelId>("ChannelId")
        .StaticField<&Config::WeChatAppId>("WeChatAppId")
        .StaticField<&Config::BaiDuAppKey>("BaiDuAppKey")
        .StaticField<&Config::LatestVersion>("LatestVersion")
        .StaticField<&Config::AppVersion>("AppVersion")
        .StaticField<&Config::LocalVersion>("LocalVersion")
        .StaticField<&Config::ResVersion>("ResVersion")
        .StaticField<&Config::Env>("Env")
        .StaticField<&Config::IsInstallNewApp>("IsInstallNewApp")
        .StaticField<&Config::IsInAudit>("IsInAudit")
        .StaticField<&Config::IsFamilyAppsOn>("IsFamilyAppsOn")
        .StaticField<&Config::Oaid>("Oaid")
        .StaticField<&Config::HwTrackId>("HwTrackId")
        .StaticField<&Config::LaunchProofSecond>("LaunchProofSecond");
}

}  // namespace Framework
