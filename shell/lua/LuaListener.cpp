/*
 * Keeps _listArg, the leading arguments of one Lua observer, and hands it to the header's Call.
 * PushArgs rebuilds the list; InvokeWithArgs calls with whatever list is already there, so
 * PushArgs has to run first.
 */
#include "shell/lua/LuaListener.h"

#include <memory>

namespace Framework {

LuaListener::LuaListener(LuaFunctionRef callback, LuaTableRef callObject, std::optional<engine::ValueList> args)
    : _callback(std::move(callback)), _callObject(std::move(callObject)), _args(std::move(args)) {
    _listArg.reserve(20);
    if (_callObject.IsLive()) _callObjectValue = engine::Value(std::make_shared<LuaTableRef>(_callObject));
    // Decided once: a call object that dies later leaves this false, so PushArgs still runs and
    // drops it from the list.
    _plain = !_callObject.IsLive() && (!_args || _args->empty());
}

bool LuaListener::Equals(const LuaFunctionRef& callback, const LuaTableRef& callObject) const {
    return _callback == callback && _callObject == callObject;
}

void LuaListener::PushArgs() {
    _listArg.clear();
    if (_callObject.IsLive()) _listArg.push_back(_callObjectValue);
    if (_args) _listArg.insert(_listArg.end(), _args->begin(), _args->end());
}

void LuaListener::InvokeWithArgs() { Call(); }

void LuaListener::Invoke() {
    PushArgs();
    Call();
}

void LuaListener::Dispose() {
    _callback = LuaFunctionRef();
    _callObject = LuaTableRef();
    _callObjectValue = engine::Value();
    _args.reset();
    _disposed = true;
}

}  // namespace Framework
