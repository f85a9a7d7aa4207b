// The configuration texts: "config.txt" (Decode), "channel.txt" (DecodeChannel) and the
// configuration server's answer (OverrideFromServer). Each either raises an engine error or
// leaves a configuration whose lookups answer or raise KeyNotFoundError, never anything else.
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "fuzz/FuzzSupport.h"
#include "shell/core/Config.h"

namespace {

void Lookups() {
    using Core::Config;
    (void)Config::GetAppUrl();
    for (const char* key : {"appVersionFile", "appUrl", "logHttpServer", ""}) {
        try {
            (void)Config::GetUrl(key);
        } catch (const engine::KeyNotFoundError&) {
        }
        try {
            (void)Config::GetHttpServer(key);
        } catch (const engine::KeyNotFoundError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Core::Config;
    fuzz::QuietLog();
    const std::string_view text = fuzz::ToText(data, size);
    Config::ResetDefaults();
    try {
        Config::Decode(text);
    } catch (const engine::Error&) {
    }
    try {
        Config::DecodeChannel(text);
    } catch (const engine::Error&) {
    }
    Lookups();
    const engine::Json answer = engine::ParseJson(text);
    if (answer.is_object()) {
        try {
            Config::OverrideFromServer(answer);
        } catch (const engine::Error&) {
        }
        Lookups();
    }
    Config::ResetDefaults();
    return 0;
}
