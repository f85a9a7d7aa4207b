#pragma once
// Scripts name host classes by their class tables (Framework.ButtonTrigger,
// Engine.AudioSource). ClassOfTable tells which registered class the table at idx is: its
// record (name, C++ type), or null when the value is not a class table of this state.
#include <lua.hpp>

#include "engine/script/detail/Core.h"

namespace engine::script {

const detail::ClassInfo* ClassOfTable(lua_State* L, int idx);

}  // namespace engine::script
