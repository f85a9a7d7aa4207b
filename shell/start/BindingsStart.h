#pragma once
// Script-facing registration of the start-up records: Core.Config.
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindStart(engine::script::LuaState& lua);
}
