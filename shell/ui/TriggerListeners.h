#pragma once
// The listener lists of the pointer triggers: one list of Lua entries and one of host entries
// per event, registration without duplicates, and the positional walk of one dispatch.
//
// A walk takes the number of entries n when it starts and reads positions 0 to n - 1 from the
// live list as it reaches them: entries added during the walk are not visited, an entry
// removed during the walk shifts the later ones down. When the list has become shorter than
// the position reached, the walk raises engine::IndexError, which ends the dispatch of that
// event (the host list after the Lua list included). Errors from listeners pass through.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Value.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/PointerEventData.h"
#include "shell/lua/LuaListener.h"
#include "shell/lua/UIClickListener.h"

namespace Framework::trigger {

using LuaList = std::vector<std::shared_ptr<LuaListener>>;
using HostList = std::vector<std::shared_ptr<UIClickListener>>;
using LuaFunctionRef = LuaListener::LuaFunctionRef;
using LuaTableRef = LuaListener::LuaTableRef;
using HostCallback = UIClickListener::Callback;

// The event data as listeners keep it: the event system's own shared object, or a copy of one
// that is not shared (made on the stack by a caller).
inline std::shared_ptr<engine::PointerEventData> Share(engine::PointerEventData& eventData) {
    if (auto shared = eventData.weak_from_this().lock()) return shared;
    return std::make_shared<engine::PointerEventData>(eventData);
}

// The trigger of kind T on the node's object, attached when there is none (the static Get of
// every trigger). Raises engine::NullReferenceError for an absent node.
template <class T>
engine::Ref<T> GetOrAdd(const engine::Ref<engine::Transform>& transform, const char* trigger) {
    if (!transform) throw engine::NullReferenceError(std::string(trigger) + ".Get: the transform is absent");
    engine::SceneObject& object = transform->gameObject();
    if (auto found = object.GetComponent<T>()) return found;
    return object.AddComponent<T>();
}

inline std::int32_t FindLua(const LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->Equals(callback, callObject)) return static_cast<std::int32_t>(i);
    return -1;
}

inline std::int32_t FindHost(const HostList& list, const HostCallback& callback) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->Equals(callback)) return static_cast<std::int32_t>(i);
    return -1;
}

inline void AddLua(LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject,
                   const std::optional<engine::ValueList>& args) {
    if (FindLua(list, callback, callObject) >= 0) return;
    list.push_back(std::make_shared<LuaListener>(callback, callObject, args));
}

inline void RemoveLua(LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    const std::int32_t i = FindLua(list, callback, callObject);
    if (i >= 0) list.erase(list.begin() + i);
}

inline void AddHost(HostList& list, const HostCallback& callback, const std::optional<engine::ValueList>& args) {
    if (FindHost(list, callback) >= 0) return;
    list.push_back(std::make_shared<UIClickListener>(callback, args));
}

inline void RemoveHost(HostList& list, const HostCallback& callback) {
    const std::int32_t i = FindHost(list, callback);
    if (i >= 0) list.erase(list.begin() + i);
}

template <class List, class Call>
void Walk(const List& list, const char* trigger, const char* event, Call&& call) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= list.size())
            throw engine::IndexError(std::string(trigger) + ": the " + event + " listeners changed during the call: position " +
                                     std::to_string(i) + " of " + std::to_string(n) + " is gone");
        auto entry = list[i];  // kept alive for the call even if it removes itself
        call(*entry);
    }
}

// Lua entries first, then host entries, each called with no event data.
inline void Dispatch(const LuaList& lua, const HostList& host, const char* trigger, const char* event) {
    Walk(lua, trigger, event, [](LuaListener& l) { l.Invoke(); });
    Walk(host, trigger, event, [](UIClickListener& l) { l.Invoke(); });
}

// The same with one event argument.
template <class A>
void Dispatch(const LuaList& lua, const HostList& host, const char* trigger, const char* event, const A& arg) {
    Walk(lua, trigger, event, [&](LuaListener& l) { l.Invoke(arg); });
    Walk(host, trigger, event, [&](UIClickListener& l) { l.Invoke(arg); });
}

inline void DisposeAll(LuaList& list) {
    for (auto& l : list) l->Dispose();
    list.clear();
}

}  // namespace Framework::trigger
