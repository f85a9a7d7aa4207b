#pragma once
// Script-facing registration of the runtime configuration: Core.Config.
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindConfig(engine::script::LuaState& lua);
}
