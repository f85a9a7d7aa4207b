#pragma once
// One host observer with extra arguments fixed at registration. The delegate is an action of
// zero to four object parameters; a call assembles the fixed arguments (and the event's
// argument) and calls the delegate only when its kind matches the number assembled.
#include <optional>
#include <variant>

#include "engine/core/Delegate.h"
#include "engine/core/Value.h"

namespace Core {

class HostListener {
public:
    using Object = const engine::Value&;
    using Action0 = engine::Delegate<void()>;
    using Action1 = engine::Delegate<void(Object)>;
    using Action2 = engine::Delegate<void(Object, Object)>;
    using Action3 = engine::Delegate<void(Object, Object, Object)>;
    using Action4 = engine::Delegate<void(Object, Object, Object, Object)>;
    // Absent, or an action of 0..4 object parameters.
    using Callback = std::variant<std::monostate, Action0, Action1, Action2, Action3, Action4>;

    // targetObject only tells registrations apart; it is never passed to the delegate.
    HostListener(Callback callback, const void* targetObject, std::optional<engine::ValueList> args);

    // Delegate equality of the callbacks (same kind, same method on the same target) and the
    // very same target object.
    bool Equals(const Callback& callback, const void* targetObject) const;

    void PushArgs();
    // Calls the delegate when its kind takes exactly the assembled arguments; otherwise does
    // nothing. An exception from the delegate is logged ("Error invoking callback: ...") and
    // goes no further.
    void InvokeWithArgs();
    void Invoke();
    template <class A>
    void Invoke(const A& arg) {
        PushArgs();
        _listArg.emplace_back(arg);
        InvokeWithArgs();
    }

    void Dispose();

    const Callback& callback() const { return _callback; }
    const engine::ValueList& listArg() const { return _listArg; }

private:
    Callback _callback;
    const void* _targetObject;
    std::optional<engine::ValueList> _args;
    engine::ValueList _listArg;
};

}  // namespace Core
