/*
 * Registers three listener list classes with a Lua state, the last one for events carrying a
 * string.
 */
#include "shell/lua/BindingsListeners.h"

#include <string>

#include "shell/lua/EventActionBindings.h"

namespace Framework {

void BindListeners(engine::script::LuaState& lua) {
    BindEventAction(lua);
    BindEventActionTn(lua);
    BindEventActionT1<std::string>(lua, "Framework.EventActionT1_string");
}

}  // namespace Framework
