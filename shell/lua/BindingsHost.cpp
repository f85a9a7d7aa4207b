/*
 * Registers the delegate factory with a Lua state, so that scripts can construct it and call
 * CreateUIAction, whose last argument defaults to an empty table reference.
 */
#include "shell/lua/BindingsHost.h"

#include "engine/script/Class.h"
#include "engine/script/LuaDelegate.h"
#include "shell/lua/LuaDelegateFactory.h"

namespace Framework {

void BindHost(engine::script::LuaState& lua) {
    engine::script::Class<LuaDelegateFactory>(lua, "Framework.LuaDelegateFactory")
        .Ctor<>()
        .StaticMethod<&LuaDelegateFactory::CreateUIAction>("CreateUIAction",
                                                           engine::script::Defaults(engine::script::LuaTableRef()));
}

}  // namespace Framework
