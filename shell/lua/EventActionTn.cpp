/*
 * Keeps host delegates and Lua listeners in two separate linked lists and raises an event over
 * them. Registration, removal and lookup go through the shared list operations. A raise holds a
 * shared pointer to the list it walks, so listeners may add, remove or clear while it runs.
 */
#include "shell/lua/EventActionTn.h"

#include "shell/lua/ListenerOps.h"

namespace Framework {

using detail::AddHost;
using detail::AddLua;
using detail::FindLua;
using detail::RemoveHost;

EventActionTn::EventActionTn()
    : _listHostListener(std::make_shared<HostList>()), _listLuaListener(std::make_shared<LuaList>()) {}

void EventActionTn::AddListener(const HostDelegate& listener) { AddHost(*_listHostListener, listener); }
void EventActionTn::RemoveListener(const HostDelegate& listener) { RemoveHost(*_listHostListener, listener); }
void EventActionTn::AddListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    AddLua(*_listLuaListener, callback, callObject);
}
// For a pair that is not registered, FindLua returns null, which Remove ignores.
void EventActionTn::RemoveListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    _listLuaListener->Remove(FindLua(*_listLuaListener, callback, callObject));
}
EventActionTn::LuaList::NodePtr EventActionTn::FindLuaListener(const LuaFunctionRef& callback,
                                                               const LuaTableRef& callObject) const {
    return FindLua(*_listLuaListener, callback, callObject);
}
// The old lists are replaced, not emptied: their nodes stay linked for a walk that still holds
// them.
void EventActionTn::RemoveAllListener() {
    _listHostListener = std::make_shared<HostList>();
    _listLuaListener = std::make_shared<LuaList>();
}
bool EventActionTn::HasListener() const { return _listLuaListener->Count() > 0; }

void EventActionTn::Invoke(const engine::ValueList& arg) {
    {
        const std::shared_ptr<HostList> list = _listHostListener;
        for (HostList::NodePtr n = list->First(); n; n = n->next) n->value(arg);
    }
    // Fetched only after the host walk, so once a host delegate has called RemoveAllListener the
    // old Lua listeners are not reached.
    const std::shared_ptr<LuaList> list = _listLuaListener;
    for (LuaList::NodePtr n = list->First(); n; n = n->next) n->value->Invoke(arg);
}

// If a listener throws, the removal is not reached and the lists stay as they are.
void EventActionTn::InvokeAndCleanup(const engine::ValueList& arg) {
    Invoke(arg);
    RemoveAllListener();
}

}  // namespace Framework
