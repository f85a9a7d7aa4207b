/*
 * Adds, finds and removes listeners by equality, searching the list from its front. The functions
 * are templates over the list type and keep no state of their own.
 */
#pragma once
// Registration operations shared by the listener lists.
#include <memory>

#include "engine/core/Value.h"
#include "shell/lua/LinkedList.h"
#include "shell/lua/LuaListener.h"

namespace Framework::detail {

// Appends d unless an equal delegate is there (empty delegates are ignored).

template <class List, class D>
inline void AddHost(List& list, const D& d) {
    if (!d) return;
    if (list.FindFirst([&](const D& x) { return x == d; })) return;
    list.AddLast(d);
}

// FindFirst returns null when no equal delegate is registered, and Remove then leaves the list
// alone.
template <class List, class D>
inline void RemoveHost(List& list, const D& d) {
    list.Remove(list.FindFirst([&](const D& x) { return x == d; }));
}

template <class List>
typename List::NodePtr FindLua(const List& list, const LuaListener::LuaFunctionRef& callback,
                               const LuaListener::LuaTableRef& callObject) {
    return list.FindFirst([&](const std::shared_ptr<LuaListener>& l) { return l->Equals(callback, callObject); });
}

template <class List>
inline void AddLua(List& list, const LuaListener::LuaFunctionRef& callback, const LuaListener::LuaTableRef& callObject) {
    // The earlier registration keeps its place in the call order.
    if (FindLua(list, callback, callObject)) return;
    // No fixed arguments: the function receives only its call object, if live, and the event's
    // argument.
    list.AddLast(std::make_shared<LuaListener>(callback, callObject, engine::ValueList{}));
}

}  // namespace Framework::detail
