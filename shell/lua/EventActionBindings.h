#pragma once
// Script registration of the listener lists, shared by the binding files that hand one to
// scripts (it is meant for Bindings*.cpp files only: it brings in the binding layer).
// Scripts see:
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
    static void Add(E& e, const Fn& f, const Tbl& t) { e.AddListener(f, t); }
    static void Remove(E& e, const Fn& f, const Tbl& t) { e.RemoveListener(f, t); }
    static void RemoveAll(E& e) { e.RemoveAllListener(); }
    static bool Has(E& e) { return e.HasListener(); }
    static void Invoke0(E& e) { e.Invoke(); }
    static void InvokeAndCleanup0(E& e) { e.InvokeAndCleanup(); }
    template <class A>
    static void Invoke1(E& e, const A& arg) {
        e.Invoke(arg);
    }
    template <class A>
    static void InvokeAndCleanup1(E& e, const A& arg) {
        e.InvokeAndCleanup(arg);
    }

    static engine::script::Class<E>& Common(engine::script::Class<E>& c) {
        using engine::script::Defaults;
        return c.template Method<&Add>("AddListener", Defaults(Tbl()))
            .template Method<&Remove>("RemoveListener", Defaults(Tbl()))
            .template Method<&RemoveAll>("RemoveAllListener")
            .template Method<&Has>("HasListener");
    }
};
}  // namespace detail

template <class T>
void BindEventActionT1(engine::script::LuaState& lua, const std::string& name) {
    using E = EventActionT1<T>;
    using Ops = detail::ListenerListOps<E>;
    engine::script::Class<E> c(lua, name);
    c.template Ctor<>();
    Ops::Common(c)
        .template Method<&Ops::template Invoke1<T>>("Invoke")
        .template Method<&Ops::template InvokeAndCleanup1<T>>("InvokeAndCleanup");
}

inline void BindEventAction(engine::script::LuaState& lua, const std::string& name = "Framework.EventAction") {
    using Ops = detail::ListenerListOps<EventAction>;
    engine::script::Class<EventAction> c(lua, name);
    Ops::Common(c).Ctor<>().Method<&Ops::Invoke0>("Invoke").Method<&Ops::InvokeAndCleanup0>("InvokeAndCleanup");
}

inline void BindEventActionTn(engine::script::LuaState& lua, const std::string& name = "Framework.EventActionTn") {
    using Ops = detail::ListenerListOps<EventActionTn>;
    engine::script::Class<EventActionTn> c(lua, name);
    Ops::Common(c)
        .Ctor<>()
        .Method<&Ops::template Invoke1<engine::ValueList>>("Invoke")
        .Method<&Ops::template InvokeAndCleanup1<engine::ValueList>>("InvokeAndCleanup");
}

}  // namespace Framework
