#pragma once
// Script registration of the listener lists, shared by every folder that hands one to
// scripts. Scripts see:
//   ev:AddListener(fn [, callObject])     ev:RemoveListener(fn [, callObject])
//   ev:HasListener()  ev:RemoveAllListener()  ev:Invoke(arg)  ev:InvokeAndCleanup(arg)
// (EventAction's Invoke takes no argument; EventActionTn's takes a list or a table.)
//   BindEventActionT1<std::string>(lua, "Framework.EventActionT1_string");
#include <string>

#include "engine/script/Class.h"
#include "engine/script/LuaState.h"
#include "shell/lua/EventAction.h"
#include "shell/lua/EventActionT1.h"
#include "shell/lua/EventActionTn.h"

namespace Framework {

namespace detail {
template <class E>
struct ListenerListOps {
    using Fn = engine::script::LuaFunctionRef;
    using Tbl = engine::script::LuaTableRef;
    static void Add1(E& e, const Fn& f) { e.AddListener(f, Tbl()); }
    static void Add2(E& e, const Fn& f, const Tbl& t) { e.AddListener(f, t); }
    static void Remove1(E& e, const Fn& f) { e.RemoveListener(f, Tbl()); }
    static void Remove2(E& e, const Fn& f, const Tbl& t) { e.RemoveListener(f, t); }
    static void RemoveAll(E& e) { e.RemoveAllListener(); }
    static bool Has(E& e) { return e.HasListener(); }

    static engine::script::Class<E>& Common(engine::script::Class<E>& c) {
        return c.Method("AddListener", &Add1)
            .Method("AddListener", &Add2)
            .Method("RemoveListener", &Remove1)
            .Method("RemoveListener", &Remove2)
            .Method("RemoveAllListener", &RemoveAll)
            .Method("HasListener", &Has);
    }
};
}  // namespace detail

template <class T>
void BindEventActionT1(engine::script::LuaState& lua, const std::string& name) {
    using E = EventActionT1<T>;
    engine::script::Class<E> c(lua, name);
    c.template Ctor<>();
    detail::ListenerListOps<E>::Common(c)
        .Method("Invoke", +[](E& e, const T& arg) { e.Invoke(arg); })
        .Method("InvokeAndCleanup", +[](E& e, const T& arg) { e.InvokeAndCleanup(arg); });
}

inline void BindEventAction(engine::script::LuaState& lua, const std::string& name = "Framework.EventAction") {
    engine::script::Class<EventAction> c(lua, name);
    detail::ListenerListOps<EventAction>::Common(c)
        .Ctor<>()
        .Method("Invoke", +[](EventAction& e) { e.Invoke(); })
        .Method("InvokeAndCleanup", +[](EventAction& e) { e.InvokeAndCleanup(); });
}

inline void BindEventActionTn(engine::script::LuaState& lua, const std::string& name = "Framework.EventActionTn") {
    engine::script::Class<EventActionTn> c(lua, name);
    detail::ListenerListOps<EventActionTn>::Common(c)
        .Ctor<>()
        .Method("Invoke", +[](EventActionTn& e, const engine::ValueList& arg) { e.Invoke(arg); })
        .Method("InvokeAndCleanup", +[](EventActionTn& e, const engine::ValueList& arg) { e.InvokeAndCleanup(arg); });
}

}  // namespace Framework
