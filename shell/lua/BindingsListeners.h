#pragma once
// Script-facing registration of the listener lists: Framework.EventAction,
// Framework.EventActionTn and Framework.EventActionT1_string (the message lists of the native
// bridge). Other instantiations register themselves with BindEventActionT1
// (shell/lua/EventActionBindings.h).
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindListeners(engine::script::LuaState& lua);
}
