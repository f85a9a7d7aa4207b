#pragma once
// The one listener-list logic behind EventAction, EventActionTn and EventActionT1: host
// delegates and Lua listeners, each list in registration order, host delegates called before
// Lua listeners. The list owns its LuaListener entries (it creates them), not the delegates or
// Lua references inside them; an equal registration is ignored, removing one that is not
// there does nothing. A has no type (an event without argument) or one (the event argument).
//
// Two ways of raising an event:
//   Live:     the walk follows the live lists: a listener added during the walk is called in
//             the same walk, one removed before the walk reaches it is not, a listener that
//             removes itself ends the walk of its list. Nothing is caught: an exception (or a
//             Lua error) ends the dispatch and reaches the caller. HasListener counts the Lua
//             listeners only.
//   Snapshot: the raise works on copies of both lists taken before the first call (a
//             listener removed during the raise is still called in it, one added is first
//             called on the next raise), and catches and logs (as exceptions) what any
//             listener throws, going on with the next one. HasListener counts both lists. The
//             copies are immutable and shared by the raises between two changes of the lists,
//             so a raise of an unchanged list allocates nothing.
// RemoveAllListener puts new empty lists in place; a raise in progress goes on over the old.
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/log/Log.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/lua/LinkedList.h"
#include "shell/lua/ListenerErrors.h"
#include "shell/lua/ListenerOps.h"
#include "shell/lua/LuaListener.h"

namespace Framework {

enum class Dispatch { Live, Snapshot };

template <Dispatch D, class... A>
class ListenerList {
    static_assert(sizeof...(A) <= 1, "a listener list passes at most one event argument");

public:
    using HostDelegate = engine::Delegate<void(const A&...)>;
    using LuaFunctionRef = engine::script::LuaFunctionRef;
    using LuaTableRef = engine::script::LuaTableRef;
    using HostList = LinkedList<HostDelegate>;
    using LuaList = LinkedList<std::shared_ptr<LuaListener>>;
    using HostSnapshot = std::vector<HostDelegate>;
    using LuaSnapshot = std::vector<std::shared_ptr<LuaListener>>;

    ListenerList() : _listHostListener(std::make_shared<HostList>()), _listLuaListener(std::make_shared<LuaList>()) {}

    void AddListener(const HostDelegate& listener) {
        detail::AddHost(*_listHostListener, listener);
        _hostCopy.reset();
    }
    void RemoveListener(const HostDelegate& listener) {
        detail::RemoveHost(*_listHostListener, listener);
        _hostCopy.reset();
    }
    void AddListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
        detail::AddLua(*_listLuaListener, callback, callObject);
        _luaCopy.reset();
    }
    void RemoveListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
        _listLuaListener->Remove(detail::FindLua(*_listLuaListener, callback, callObject));
        _luaCopy.reset();
    }
    typename LuaList::NodePtr FindLuaListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) const {
        return detail::FindLua(*_listLuaListener, callback, callObject);
    }

    void RemoveAllListener() {
        _listHostListener = std::make_shared<HostList>();
        _listLuaListener = std::make_shared<LuaList>();
        _hostCopy.reset();
        _luaCopy.reset();
    }
    bool HasListener() const {
        if constexpr (D == Dispatch::Snapshot) return _listHostListener->Count() > 0 || _listLuaListener->Count() > 0;
        else return _listLuaListener->Count() > 0;
    }

    void Invoke(const A&... arg) {
        if constexpr (D == Dispatch::Snapshot) {
            const std::shared_ptr<const HostSnapshot> hosts = CopyHosts();
            const std::shared_ptr<const LuaSnapshot> luas = CopyLuas();
            InvokeSnapshot(*hosts, *luas, arg...);
        } else {
            {
                const std::shared_ptr<HostList> list = _listHostListener;
                for (typename HostList::NodePtr n = list->First(); n; n = n->next) n->value(arg...);
            }
            const std::shared_ptr<LuaList> list = _listLuaListener;
            for (typename LuaList::NodePtr n = list->First(); n; n = n->next) n->value->Invoke(arg...);
        }
    }
    void InvokeAndCleanup(const A&... arg) {
        if constexpr (D == Dispatch::Snapshot) {
            const std::shared_ptr<const HostSnapshot> hosts = CopyHosts();
            const std::shared_ptr<const LuaSnapshot> luas = CopyLuas();
            RemoveAllListener();
            InvokeSnapshot(*hosts, *luas, arg...);
        } else {
            Invoke(arg...);
            RemoveAllListener();
        }
    }

    // The calls of a snapshot raise on two given lists.
    static void InvokeSnapshot(const HostSnapshot& hostListeners, const LuaSnapshot& luaListeners, const A&... arg) {
        for (const HostDelegate& d : hostListeners) {
            try {
                if (d) d(arg...);
            } catch (const std::exception& e) {
                LogCaught(e);
            }
        }
        if constexpr (PinsArgument<A...>()) {
            // The argument crosses into Lua once for the whole raise.
            if (luaListeners.size() > 1) {
                const engine::script::PinnedArg pinned(engine::script::CallArg(engine::script::LuaFunctionRef::AsArg(arg)...));
                for (const auto& l : luaListeners) {
                    try {
                        l->Invoke(pinned);
                    } catch (const std::exception& e) {
                        LogCaught(e);
                    }
                }
                return;
            }
        }
        for (const auto& l : luaListeners) {
            try {
                l->Invoke(arg...);
            } catch (const std::exception& e) {
                LogCaught(e);
            }
        }
    }

    std::size_t HostListenerCount() const { return _listHostListener->Count(); }
    std::size_t LuaListenerCount() const { return _listLuaListener->Count(); }

private:
    template <class X>
    struct IsShared : std::false_type {};
    template <class X>
    struct IsShared<std::shared_ptr<X>> : std::true_type {};
    // Host objects and texts are converted once per raise and shared by its Lua listeners.
    template <class... X>
    static constexpr bool PinsArgument() {
        if constexpr (sizeof...(X) != 1) return false;
        else return (... && (IsShared<X>::value || std::is_same_v<X, std::string>));
    }

    static void LogCaught(const std::exception& e) {
        const CaughtException c = DescribeException(e);
        engine::Log::Exception(c.text, c.trace);
    }
    std::shared_ptr<const HostSnapshot> CopyHosts() {
        if (!_hostCopy) {
            auto copy = std::make_shared<HostSnapshot>();
            copy->reserve(_listHostListener->Count());
            for (auto* n = _listHostListener->First().get(); n; n = n->next.get()) copy->push_back(n->value);
            _hostCopy = std::move(copy);
        }
        return _hostCopy;
    }
    std::shared_ptr<const LuaSnapshot> CopyLuas() {
        if (!_luaCopy) {
            auto copy = std::make_shared<LuaSnapshot>();
            copy->reserve(_listLuaListener->Count());
            for (auto* n = _listLuaListener->First().get(); n; n = n->next.get()) copy->push_back(n->value);
            _luaCopy = std::move(copy);
        }
        return _luaCopy;
    }

    std::shared_ptr<HostList> _listHostListener;
    std::shared_ptr<LuaList> _listLuaListener;
    std::shared_ptr<const HostSnapshot> _hostCopy;  // snapshot raises: copies of the lists as they are now
    std::shared_ptr<const LuaSnapshot> _luaCopy;
};

}  // namespace Framework
