#pragma once
// Script-facing registration of the start-up component: the global class Starter.
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindStartup(engine::script::LuaState& lua);
}
