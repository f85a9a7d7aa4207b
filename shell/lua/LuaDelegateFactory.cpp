/*
 * Makes a parameterless host delegate from a Lua function and its call object by handing both to
 * MakeLuaDelegate, keeping no state.
 */
#include "shell/lua/LuaDelegateFactory.h"

#include "engine/script/LuaDelegate.h"

namespace Framework {

LuaDelegateFactory::UIAction LuaDelegateFactory::CreateUIAction(const engine::script::LuaFunctionRef& callback,
                                                                const engine::script::LuaTableRef& callObject) {
    return engine::script::MakeLuaDelegate<void()>(callback, callObject);
}

}  // namespace Framework
