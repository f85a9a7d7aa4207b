#pragma once
// The one place that registers every script-facing class with a Lua state. LuaManager's Bind
// step reaches it through the hook that Boot sets (Framework::LuaManager::BindHook).
#include "engine/script/LuaState.h"

namespace host {

void BindAllScriptClasses(engine::script::LuaState& lua);

// Every module's component kinds (engine/scene/ComponentKinds.h), so that object templates
// name them before any Lua state exists; Boot calls it at start, BindAllScriptClasses too.
void RegisterComponentKinds();

}  // namespace host
