#include "shell/lua/BindingsHost.h"

#include "engine/script/Class.h"
#include "engine/script/LuaDelegate.h"
#include "shell/lua/LuaDelegateFactory.h"

namespace Framework {

namespace {

LuaDelegateFactory::UIAction CreateUIAction1(const engine::script::LuaFunctionRef& callback) {
    return LuaDelegateFactory::CreateUIAction(callback);
}

}  // namespace

void BindHost(engine::script::LuaState& lua) {
    engine::script::Class<LuaDelegateFactory>(lua, "Framework.LuaDelegateFactory")
        .Ctor<>()
        .StaticMethod("CreateUIAction", &LuaDelegateFactory::CreateUIAction)
        .StaticMethod("CreateUIAction", &CreateUIAction1);
}

}  // namespace Framework
