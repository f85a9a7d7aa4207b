#pragma once
// Turns a Lua function into a host callback of the engine's parameterless UI-event type, so
// that scripts can attach Lua functions to UI events.
#include "engine/core/Delegate.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"

namespace Framework {

class LuaDelegateFactory {
public:
    // The parameterless UI-event callback.
    using UIAction = engine::Delegate<void()>;

    // A callback that calls callback(callObject) when callObject is live, else callback().
    // Two callbacks made from equal functions and equal call objects are equal; a callback
    // whose function has been released does nothing. Lua errors reach the caller of the
    // callback as engine::script::LuaError.
    static UIAction CreateUIAction(const engine::script::LuaFunctionRef& callback,
                                   const engine::script::LuaTableRef& callObject = {});
};

}  // namespace Framework
