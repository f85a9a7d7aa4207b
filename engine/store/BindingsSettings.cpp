/*
 * Registers the static functions of the settings store with the script engine under one class
 * name. Close and FilePath are not registered here, so these bindings let scripts commit the store
 * but not close it.
 */
#include "engine/store/BindingsSettings.h"

#include <cstdint>
#include <string>

#include "engine/script/Class.h"
#include "engine/store/Settings.h"

namespace engine {

namespace {

// An empty tag: the store has no instances, so the binding only needs some type to hang static
// methods on.
struct SettingsClass {};

}  // namespace

void BindSettings(engine::script::LuaState& lua) {
    engine::script::Class<SettingsClass>(lua, "Engine.Settings")
        .StaticMethod<&Settings::GetInt>("GetInt", engine::script::Defaults(std::int32_t{0}))
        .StaticMethod<&Settings::SetInt>("SetInt")
        .StaticMethod<&Settings::GetFloat>("GetFloat", engine::script::Defaults(0.0f))
        .StaticMethod<&Settings::SetFloat>("SetFloat")
        .StaticMethod<&Settings::GetString>("GetString", engine::script::Defaults(std::string()))
        .StaticMethod<&Settings::SetString>("SetString")
        .StaticMethod<&Settings::HasKey>("HasKey")
        .StaticMethod<&Settings::DeleteKey>("DeleteKey")
        .StaticMethod<&Settings::DeleteAll>("DeleteAll")
        .StaticMethod<&Settings::Save>("Save");
}

}  // namespace engine
