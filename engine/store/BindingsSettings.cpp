#include "engine/store/BindingsSettings.h"

#include <cstdint>
#include <string>

#include "engine/script/Class.h"
#include "engine/store/Settings.h"

namespace engine {

namespace {

struct SettingsClass {};

std::int32_t GetInt1(const std::string& k) { return Settings::GetInt(k); }
std::int32_t GetInt2(const std::string& k, std::int32_t d) { return Settings::GetInt(k, d); }
float GetFloat1(const std::string& k) { return Settings::GetFloat(k); }
float GetFloat2(const std::string& k, float d) { return Settings::GetFloat(k, d); }
std::string GetString1(const std::string& k) { return Settings::GetString(k); }
std::string GetString2(const std::string& k, const std::string& d) { return Settings::GetString(k, d); }

}  // namespace

void BindSettings(engine::script::LuaState& lua) {
    engine::script::Class<SettingsClass>(lua, "Engine.Settings")
        .StaticMethod("GetInt", &GetInt1)
        .StaticMethod("GetInt", &GetInt2)
        .StaticMethod("SetInt", &Settings::SetInt)
        .StaticMethod("GetFloat", &GetFloat1)
        .StaticMethod("GetFloat", &GetFloat2)
        .StaticMethod("SetFloat", &Settings::SetFloat)
        .StaticMethod("GetString", &GetString1)
        .StaticMethod("GetString", &GetString2)
        .StaticMethod("SetString", &Settings::SetString)
        .StaticMethod("HasKey", &Settings::HasKey)
        .StaticMethod("DeleteKey", &Settings::DeleteKey)
        .StaticMethod("DeleteAll", &Settings::DeleteAll)
        .StaticMethod("Save", &Settings::Save);
}

}  // namespace engine
