#pragma once
// Script-facing registration of the version records: Framework.ResVersion.
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindUpdate(engine::script::LuaState& lua);
}
