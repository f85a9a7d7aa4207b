#pragma once
// A listener list of an event with one argument of type T. A raise works on copies of both
// lists taken before the first call (a listener removed during the raise is still called in
// it, one added is first called on the next raise), calls host delegates before Lua
// listeners, and catches and logs (as exceptions) what any listener throws, going on with the
// next one. The copies are immutable and shared by the raises between two changes of the
// lists, so a raise of an unchanged list allocates nothing.
#include <exception>
#include <memory>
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

template <class T>
class EventActionT1 {
public:
    using HostDelegate = engine::Delegate<void(const T&)>;
    using LuaFunctionRef = engine::script::LuaFunctionRef;
    using LuaTableRef = engine::script::LuaTableRef;
    using HostList = LinkedList<HostDelegate>;
    using LuaList = LinkedList<std::shared_ptr<LuaListener>>;
    using HostSnapshot = std::vector<HostDelegate>;
    using LuaSnapshot = std::vector<std::shared_ptr<LuaListener>>;

    EventActionT1() : _listHostListener(std::make_shared<HostList>()), _listLuaListener(std::make_shared<LuaList>()) {}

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
    // True when either list holds an entry.
    bool HasListener() const { return _listHostListener->Count() > 0 || _listLuaListener->Count() > 0; }

    void Invoke(const T& arg) {
        const std::shared_ptr<const HostSnapshot> hosts = CopyHosts();
        const std::shared_ptr<const LuaSnapshot> luas = CopyLuas();
        InvokeSnapshot(*hosts, *luas, arg);
    }
    void InvokeAndCleanup(const T& arg) {
        const std::shared_ptr<const HostSnapshot> hosts = CopyHosts();
        const std::shared_ptr<const LuaSnapshot> luas = CopyLuas();
        RemoveAllListener();
        InvokeSnapshot(*hosts, *luas, arg);
    }

    static void InvokeSnapshot(const HostSnapshot& hostListeners, const LuaSnapshot& luaListeners, const T& arg) {
        for (const HostDelegate& d : hostListeners) {
            try {
                if (d) d(arg);
            } catch (const std::exception& e) {
                LogCaught(e);
            }
        }
        for (const auto& l : luaListeners) {
            try {
                l->Invoke(arg);
            } catch (const std::exception& e) {
                LogCaught(e);
            }
        }
    }

    std::size_t HostListenerCount() const { return _listHostListener->Count(); }
    std::size_t LuaListenerCount() const { return _listLuaListener->Count(); }

private:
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
    std::shared_ptr<const HostSnapshot> _hostCopy;  // copies of the lists as they are now
    std::shared_ptr<const LuaSnapshot> _luaCopy;
};

}  // namespace Framework
