#pragma once
// Script-facing registration of the core containers: Framework.Countable.
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindCore(engine::script::LuaState& lua);
}
