#pragma once
// The app's one static configuration record. It starts with compiled-in defaults and is filled
// during start-up from "config.txt" (Decode), "channel.txt" (DecodeChannel) and the
// configuration server's answer (OverrideFromServer); scripts read and write every field.
// Texts and maps that have no value until a stage sets one are empty optionals. Map values
// keep their JSON order; lookups return the text form of the value (engine::JsonText).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Json.h"

namespace Core {

class Config {
public:
    Config() = delete;

    static bool IsDevMode;
    static float MaxAspect;
    static float MinAspect;
    static float PreferResolutionWidth;
    static float PreferResolutionHeight;
    static float UnitPerPixel;
    static float UI_MatchWidthOrHeight;
    static std::int32_t TargetFrameRate;
    static std::optional<std::string> UrlConfig;
    static std::optional<engine::Json> HttpServers;  // a JSON object when present
    static std::optional<engine::Json> Urls;         // a JSON object when present
    static std::string PhotoSavePath;
    static std::string PhotoSaveName;
    static std::optional<std::string> ChannelId;
    static std::optional<std::string> WeChatAppId;
    static std::optional<std::string> BaiDuAppKey;
    static std::string LatestVersion;
    static std::string AppVersion;
    static std::string LocalVersion;
    static std::string ResVersion;
    static std::optional<std::string> Env;
    static bool IsInstallNewApp;
    static bool IsInAudit;
    static bool IsFamilyAppsOn;
    static std::string Oaid;
    static std::string HwTrackId;
    // Seconds a start on newly updated content must live (on the frame loop's clock) after Main
    // returned before the content counts as good and what the update replaced is dropped
    // (ResUpdate::LaunchGuard); "launchProofSecond" in "config.txt", 10 by default.
    static float LaunchProofSecond;

    // Applies a "config.txt" text: "env", "config", "httpServer", "url", and the optional
    // "launchProofSecond" (a number from 0 to 3600). The text is checked
    // whole first; a text that is not a JSON object, lacks a key or holds a wrong type raises
    // engine::DecodeError / engine::FormatError naming the key, and nothing changes.
    static void Decode(std::string_view args);
    // Applies a "channel.txt" text: "channelId", "version" (optional), "appUrl",
    // "wechat"."appId", "baidu"."appKey"; checked whole first like Decode.
    static void DecodeChannel(std::string_view args);
    // Applies the configuration server's answer: replaces HttpServers and Urls whole, logs
    // every entry as key=value, and sets IsFamilyAppsOn from "familyAppsOn" when present.
    // An answer that is not an object, or whose "httpServer" or "url" is missing or not an
    // object, raises engine::FormatError and changes nothing.
    static void OverrideFromServer(const engine::Json& configJO);

    // Sets Urls["appUrl"], creating the map when there is none.
    static void SetAppUrl(std::string_view appUrl);
    // The text of Urls["appUrl"], or the empty text.
    static std::string GetAppUrl();
    // The text of Urls[key] / HttpServers[key]; engine::KeyNotFoundError naming the key when
    // the map has no such key or there is no map.
    static std::string GetUrl(std::string_view key);
    static std::string GetHttpServer(std::string_view key);

    // Puts every field back to its compiled-in default (tests, restarts of the start sequence).
    static void ResetDefaults();
};

}  // namespace Core
