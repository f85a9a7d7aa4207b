#pragma once
// One Lua observer: a function, an optional call object (the table the function receives
// first, as its self) and extra arguments fixed at registration. It is called as
// function(call object if present, fixed arguments..., event arguments...).
#include <optional>
#include <utility>

#include "engine/core/Value.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"

namespace Framework {

class LuaListener {
public:
    using LuaFunctionRef = engine::script::LuaFunctionRef;
    using LuaTableRef = engine::script::LuaTableRef;

    // Calls with more arguments than this do nothing.
    static constexpr std::size_t MaxArgs = 9;

    LuaListener(LuaFunctionRef callback, LuaTableRef callObject, std::optional<engine::ValueList> args);

    // Same function and same call object (reference equality: a released table equals an
    // absent one).
    bool Equals(const LuaFunctionRef& callback, const LuaTableRef& callObject) const;

    // Assembles the call object (when it is live) and the fixed arguments into _listArg.
    void PushArgs();
    // Calls the function with _listArg; its results are discarded. A Lua error is raised to
    // the caller as engine::script::LuaError.
    void InvokeWithArgs();

    void Invoke();
    template <class A>
    void Invoke(const A& arg) {
        if (!_plain) PushArgs();
        Call(arg);
    }
    template <class A, class B>
    void Invoke(const A& first, const B& second) {
        PushArgs();
        Call(first, second);
    }
    template <class A, class B, class C>
    void Invoke(const A& first, const B& second, const C& third) {
        if (!_plain) PushArgs();
        Call(first, second, third);
    }

    // Forgets the function, the call object and the arguments (the Lua values themselves are
    // reclaimed once nothing refers to them). A disposed entry is not called again.
    void Dispose();
    bool IsDisposed() const { return _disposed; }

    const LuaFunctionRef& callback() const { return _callback; }
    const LuaTableRef& callObject() const { return _callObject; }
    const engine::ValueList& listArg() const { return _listArg; }

private:
    // Calls with _listArg followed by the event arguments.
    template <class... X>
    void Call(const X&... extra) {
        if (_disposed || !_callback.IsLive()) return;
        if (_listArg.size() + sizeof...(X) > MaxArgs) return;
        if (_listArg.empty()) _callback.Call(extra...);
        else _callback.Call(engine::script::Spread{_listArg}, extra...);
    }

    LuaFunctionRef _callback;
    LuaTableRef _callObject;
    std::optional<engine::ValueList> _args;
    engine::ValueList _listArg;
    engine::Value _callObjectValue;  // _callObject as an argument, made once
    bool _disposed = false;
    bool _plain = false;  // no call object and no fixed arguments: _listArg stays empty
};

}  // namespace Framework
