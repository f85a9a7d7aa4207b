#include "shell/core/Config.h"

#include <cctype>
#include <limits>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "engine/log/Log.h"

namespace Core {

namespace {

// Compiled-in defaults, used at start and by ResetDefaults.
constexpr float kMaxAspect = 2.2222223f;      // 20:9
constexpr float kMinAspect = 1.3333334f;      // 4:3
constexpr float kPreferResolutionWidth = 1600.0f;
constexpr float kPreferResolutionHeight = 960.0f;
constexpr float kUnitPerPixel = 0.01f;
constexpr std::int32_t kTargetFrameRate = 30;
constexpr const char* kPhotoSavePath = "temp";
constexpr const char* kPhotoSaveName = "user_icon.png";
constexpr const char* kNoVersion = "0.0.0";

}  // namespace

bool Config::IsDevMode = false;
float Config::MaxAspect = kMaxAspect;
float Config::MinAspect = kMinAspect;
float Config::PreferResolutionWidth = kPreferResolutionWidth;
float Config::PreferResolutionHeight = kPreferResolutionHeight;
float Config::UnitPerPixel = kUnitPerPixel;
float Config::UI_MatchWidthOrHeight = 0.0f;
std::int32_t Config::TargetFrameRate = kTargetFrameRate;
std::optional<std::string> Config::UrlConfig;
std::optional<engine::Json> Config::HttpServers;
std::optional<engine::Json> Config::Urls;
std::string Config::PhotoSavePath = kPhotoSavePath;
std::string Config::PhotoSaveName = kPhotoSaveName;
std::optional<std::string> Config::ChannelId;
std::optional<std::string> Config::WeChatAppId;
std::optional<std::string> Config::BaiDuAppKey;
std::string Config::LatestVersion = kNoVersion;
std::string Config::AppVersion = kNoVersion;
std::string Config::LocalVersion = kNoVersion;
std::string Config::ResVersion = kNoVersion;
std::optional<std::string> Config::Env;
bool Config::IsInstallNewApp = false;
bool Config::IsInAudit = true;
bool Config::IsFamilyAppsOn = false;
std::string Config::Oaid;
std::string Config::HwTrackId;
float Config::LaunchProofSecond = 10.0f;

namespace {

engine::Json ParseObject(std::string_view args, const char* what) {
    engine::Json j = engine::ParseJson(args);
    if (j.is_discarded() || !j.is_object())
        throw engine::DecodeError(std::string(what) + ": the text is not a JSON object");
    return j;
}

const engine::Json& Required(const engine::Json& obj, const char* key, const char* what) {
    auto it = obj.find(key);
    if (it == obj.end())
        throw engine::FormatError(std::string(what) + ": required key \"" + key + "\" is missing");
    return *it;
}

std::string RequiredString(const engine::Json& obj, const char* key, const char* what) {
    const engine::Json& v = Required(obj, key, what);
    if (!v.is_string())
        throw engine::FormatError(std::string(what) + ": key \"" + key + "\" must be a string");
    return v.get<std::string>();
}

// An object, or no map for null.
std::optional<engine::Json> RequiredObjectOrNull(const engine::Json& obj, const char* key, const char* what) {
    const engine::Json& v = Required(obj, key, what);
    if (v.is_null()) return std::nullopt;
    if (!v.is_object())
        throw engine::FormatError(std::string(what) + ": key \"" + key + "\" must be an object or null");
    return v;
}

const engine::Json& RequiredObject(const engine::Json& obj, const char* key, const char* what) {
    const engine::Json& v = Required(obj, key, what);
    if (!v.is_object()) throw engine::FormatError(std::string(what) + ": key \"" + key + "\" must be an object");
    return v;
}

engine::Json& UrlsMap() {
    if (!Config::Urls || !Config::Urls->is_object()) Config::Urls = engine::Json::object();
    return *Config::Urls;
}

std::string Lookup(const std::optional<engine::Json>& map, std::string_view key, const char* mapName) {
    if (map && map->is_object()) {
        auto it = map->find(key);
        if (it != map->end()) return engine::JsonText(*it);
    }
    throw engine::KeyNotFoundError("The given key \"" + std::string(key) + "\" was not present in " + mapName);
}

bool IsWebAddress(std::string_view url) {
    auto startsNoCase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    return startsNoCase("http://") || startsNoCase("https://");
}

}  // namespace

void Config::Decode(std::string_view args) {
    const char* what = "Config.Decode";
    engine::Json j = ParseObject(args, what);
    std::string env = RequiredString(j, "env", what);
    std::string urlConfig = RequiredString(j, "config", what);
    std::optional<engine::Json> httpServers = RequiredObjectOrNull(j, "httpServer", what);
    std::optional<engine::Json> urls = RequiredObjectOrNull(j, "url", what);
    std::optional<float> proof;
    if (auto it = j.find("launchProofSecond"); it != j.end()) {
        if (!it->is_number() || !(it->get<double>() >= 0.0 && it->get<double>() <= 3600.0))
            throw engine::FormatError(std::string(what) + ": key \"launchProofSecond\" must be a number from 0 to 3600");
        proof = it->get<float>();
    }

    Env = std::move(env);
    if (proof) LaunchProofSecond = *proof;
    UrlConfig = std::move(urlConfig);
    HttpServers = std::move(httpServers);
    Urls = std::move(urls);
}

void Config::DecodeChannel(std::string_view args) {
    const char* what = "Config.DecodeChannel";
    engine::Json j = ParseObject(args, what);
    std::string channelId = RequiredString(j, "channelId", what);
    std::optional<std::string> versionUrl;
    if (auto it = j.find("version"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) throw engine::FormatError(std::string(what) + ": key \"version\" must be a string");
        versionUrl = it->get<std::string>();
    }
    std::string appUrl = RequiredString(j, "appUrl", what);
    std::string weChatAppId = RequiredString(RequiredObject(j, "wechat", what), "appId", "Config.DecodeChannel wechat");
    std::string baiDuAppKey = RequiredString(RequiredObject(j, "baidu", what), "appKey", "Config.DecodeChannel baidu");

    ChannelId = std::move(channelId);
    if (versionUrl) UrlsMap()["appVersionFile"] = *versionUrl;
    SetAppUrl(appUrl);
    WeChatAppId = std::move(weChatAppId);
    BaiDuAppKey = std::move(baiDuAppKey);
}

void Config::OverrideFromServer(const engine::Json& configJO) {
    const char* what = "Config.OverrideFromServer";
    if (!configJO.is_object()) throw engine::FormatError(std::string(what) + ": the answer is not a JSON object");
    const engine::Json& httpServers = RequiredObject(configJO, "httpServer", what);
    const engine::Json& urls = RequiredObject(configJO, "url", what);

    HttpServers = httpServers;
    Urls = urls;
    for (const auto& [key, value] : HttpServers->items()) engine::Log::Info(key + "=" + engine::JsonText(value));
    for (const auto& [key, value] : Urls->items()) engine::Log::Info(key + "=" + engine::JsonText(value));
    // A version file on this device is a development set-up, and only the app's own files may
    // make one: from the server, the version file must be fetched over HTTP.
    if (auto it = Urls->find("appVersionFile"); it != Urls->end() && !IsWebAddress(engine::JsonText(*it))) {
        engine::Log::Warning("Config.OverrideFromServer: the server's appVersionFile is not an http(s) address and is ignored: " +
                             engine::Excerpt(engine::JsonText(*it)));
        Urls->erase(it);
    }

    if (auto it = configJO.find("familyAppsOn"); it != configJO.end()) {
        // A text that is not a 32-bit integer counts as off.
        std::optional<std::int32_t> n = engine::ParseInt32(engine::JsonText(*it));
        IsFamilyAppsOn = n && *n == 1;
    }
}

void Config::SetAppUrl(std::string_view appUrl) { UrlsMap()["appUrl"] = std::string(appUrl); }

std::string Config::GetAppUrl() {
    if (Urls && Urls->is_object()) {
        auto it = Urls->find("appUrl");
        if (it != Urls->end()) return engine::JsonText(*it);
    }
    return std::string();
}

std::string Config::GetUrl(std::string_view key) { return Lookup(Urls, key, "Config.Urls"); }

std::string Config::GetHttpServer(std::string_view key) { return Lookup(HttpServers, key, "Config.HttpServers"); }

void Config::ResetDefaults() {
    IsDevMode = false;
    MaxAspect = kMaxAspect;
    MinAspect = kMinAspect;
    PreferResolutionWidth = kPreferResolutionWidth;
    PreferResolutionHeight = kPreferResolutionHeight;
    UnitPerPixel = kUnitPerPixel;
    UI_MatchWidthOrHeight = 0.0f;
    TargetFrameRate = kTargetFrameRate;
    UrlConfig.reset();
    HttpServers.reset();
    Urls.reset();
    PhotoSavePath = kPhotoSavePath;
    PhotoSaveName = kPhotoSaveName;
    ChannelId.reset();
    WeChatAppId.reset();
    BaiDuAppKey.reset();
    LatestVersion = kNoVersion;
    AppVersion = kNoVersion;
    LocalVersion = kNoVersion;
    ResVersion = kNoVersion;
    Env.reset();
    IsInstallNewApp = false;
    IsInAudit = true;
    IsFamilyAppsOn = false;
    Oaid.clear();
    HwTrackId.clear();
    LaunchProofSecond = 10.0f;
}

}  // namespace Core
