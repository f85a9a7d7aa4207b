#pragma once
// Script-facing registration of the Lua host's own classes: Framework.LuaDelegateFactory.
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindHost(engine::script::LuaState& lua);
}
