#pragma once
// One host observer of the pointer triggers: a delegate taking one array of objects, called
// with (fixed arguments..., event argument) in a new array. Exceptions from the delegate
// reach the caller.
#include <optional>

#include "engine/core/Delegate.h"
#include "engine/core/Value.h"

namespace Framework {

class UIClickListener {
public:
    using Callback = engine::Delegate<void(const engine::ValueList&)>;

    UIClickListener(Callback callback, std::optional<engine::ValueList> args);

    // Delegate equality; the extra arguments take no part.
    bool Equals(const Callback& callback) const { return _callback == callback; }

    void PushArgs();
    void Invoke();
    template <class A>
    void Invoke(const A& arg) {
        PushArgs();
        _listArg.emplace_back(arg);
        Call();
    }
    template <class A, class B>
    void Invoke(const A& first, const B& second) {
        PushArgs();
        _listArg.emplace_back(first);
        _listArg.emplace_back(second);
        Call();
    }

    const Callback& callback() const { return _callback; }

private:
    void Call();

    Callback _callback;
    std::optional<engine::ValueList> _args;
    engine::ValueList _listArg;
};

}  // namespace Framework
