#pragma once
#include <lua.hpp>

#include "engine/script/detail/Core.h"

namespace engine::script::detail {

// Adds coroutine.start / wait / step / stop and keeps the per-frame tick in core->routineTick.
void InstallRoutines(lua_State* L, StateCore* core);

}  // namespace engine::script::detail
