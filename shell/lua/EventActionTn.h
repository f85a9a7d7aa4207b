#pragma once
// A listener list of an event with one array of objects, dispatched like EventAction (a live
// walk, nothing caught). A Lua listener receives the array as one argument (an Engine.List)
// after its call object.
#include <memory>

#include "engine/core/Delegate.h"
#include "engine/core/Value.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/lua/LinkedList.h"
#include "shell/lua/LuaListener.h"

namespace Framework {

class EventActionTn {
public:
    using HostDelegate = engine::Delegate<void(const engine::ValueList&)>;
    using LuaFunctionRef = engine::script::LuaFunctionRef;
    using LuaTableRef = engine::script::LuaTableRef;
    using HostList = LinkedList<HostDelegate>;
    using LuaList = LinkedList<std::shared_ptr<LuaListener>>;

    EventActionTn();

    void AddListener(const HostDelegate& listener);
    void RemoveListener(const HostDelegate& listener);
    void AddListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    void RemoveListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    LuaList::NodePtr FindLuaListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) const;

    void RemoveAllListener();
    // True when a Lua listener is registered (host delegates are not counted).
    bool HasListener() const;

    void Invoke(const engine::ValueList& arg);
    void InvokeAndCleanup(const engine::ValueList& arg);

    std::size_t HostListenerCount() const { return _listHostListener->Count(); }
    std::size_t LuaListenerCount() const { return _listLuaListener->Count(); }

private:
    std::shared_ptr<HostList> _listHostListener;
    std::shared_ptr<LuaList> _listLuaListener;
};

}  // namespace Framework
