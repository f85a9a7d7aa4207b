#pragma once
// Script-facing registration of the persistent settings store: Engine.Settings with
// GetInt/SetInt, GetFloat/SetFloat, GetString/SetString (the getters with an optional
// default), HasKey, DeleteKey, DeleteAll, Save.
namespace engine::script {
class LuaState;
}

namespace engine {
void BindSettings(engine::script::LuaState& lua);
}
