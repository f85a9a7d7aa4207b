#pragma once
// Set-up steps of a new state, shared by LuaState and the registry.
#include <lua.hpp>

#include "engine/script/detail/Core.h"

namespace engine::script::detail {

// Links the state to its core and creates the registry tables the layer uses.
void InstallCore(lua_State* L, StateCore* core);

}  // namespace engine::script::detail
