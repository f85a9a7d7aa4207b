#pragma once
// A listener list of an event without arguments: host delegates and Lua listeners, each in
// registration order, host delegates called first. Invoke walks the live lists: a listener
// added during the walk is called in the same walk, one removed before the walk reaches it is
// not, and a listener that removes itself ends the walk of its list. Nothing is caught: an
// exception (or a Lua error) ends the dispatch and reaches the caller.
#include <memory>

#include "engine/core/Delegate.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/lua/LinkedList.h"
#include "shell/lua/LuaListener.h"

namespace Framework {

class EventAction {
public:
    using HostDelegate = engine::Delegate<void()>;
    using LuaFunctionRef = engine::script::LuaFunctionRef;
    using LuaTableRef = engine::script::LuaTableRef;
    using HostList = LinkedList<HostDelegate>;
    using LuaList = LinkedList<std::shared_ptr<LuaListener>>;

    EventAction();

    void AddListener(const HostDelegate& listener);
    void RemoveListener(const HostDelegate& listener);
    void AddListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    void RemoveListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    LuaList::NodePtr FindLuaListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) const;

    // New empty lists; a walk in progress goes on over the old ones.
    void RemoveAllListener();
    // True when a Lua listener is registered (host delegates are not counted).
    bool HasListener() const;

    void Invoke();
    void InvokeAndCleanup();

    std::size_t HostListenerCount() const { return _listHostListener->Count(); }
    std::size_t LuaListenerCount() const { return _listLuaListener->Count(); }

private:
    std::shared_ptr<HostList> _listHostListener;
    std::shared_ptr<LuaList> _listLuaListener;
};

}  // namespace Framework
