/*
 * Keeps host delegates and Lua callbacks in two separate lists and, on Invoke, calls the host ones
 * first. Both lists are held by shared pointers, so RemoveAllListener can replace them while a
 * walk is under way.
 */
#include "shell/lua/EventAction.h"

#include "shell/lua/ListenerOps.h"

namespace Framework {

using detail::AddHost;
using detail::AddLua;
using detail::FindLua;
using detail::RemoveHost;


EventAction::EventAction() : _listHostListener(std::make_shared<HostList>()), _listLuaListener(std::make_shared<LuaList>()) {}

void EventAction::AddListener(const HostDelegate& listener) { AddHost(*_listHostListener, listener); }
void EventAction::RemoveListener(const HostDelegate& listener) { RemoveHost(*_listHostListener, listener); }
void EventAction::AddListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    AddLua(*_listLuaListener, callback, callObject);
}
void EventAction::RemoveListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    _listLuaListener->Remove(FindLua(*_listLuaListener, callback, callObject));
}
EventAction::LuaList::NodePtr EventAction::FindLuaListener(const LuaFunctionRef& callback,
                                                           const LuaTableRef& callObject) const {
    return FindLua(*_listLuaListener, callback, callObject);
}
void EventAction::RemoveAllListener() {
    _listHostListener = std::make_shared<HostList>();
    _listLuaListener = std::make_shared<LuaList>();
}
bool EventAction::HasListener() const { return _listLuaListener->Count() > 0; }

void EventAction::Invoke() {
    {
        // The local pointer keeps this list alive if a listener calls RemoveAllListener; the walk
        // then goes on over the old list.
        const std::shared_ptr<HostList> list = _listHostListener;
        for (HostList::NodePtr n = list->First(); n; n = n->next) n->value();
    }
    // Fetched only after the host walk, so if a host listener removed all listeners, the new list
    // is walked here.
    const std::shared_ptr<LuaList> list = _listLuaListener;
    for (LuaList::NodePtr n = list->First(); n; n = n->next) n->value->Invoke();
}

void EventAction::InvokeAndCleanup() {
    // If a listener throws, the removal is skipped and the lists stay as they are.
    Invoke();
    RemoveAllListener();
}

}  // namespace Framework
