#pragma once
// What ClickTrigger and DragTrigger share: per pointer event one Lua list and one host list,
// the static Get of the trigger kind, the find operations over a given list, the dispatch of
// one event with the pointer event data (Lua listeners first) and the disposal of every list
// when the component is destroyed. A trigger keeps its lists in fields of its own and names
// them, event by event, in Events().
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/Value.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/PointerEventData.h"
#include "shell/ui/TriggerListeners.h"

namespace Framework {

template <class Derived>
class PointerTrigger : public engine::Component {
public:
    using LuaFunctionRef = trigger::LuaFunctionRef;
    using LuaTableRef = trigger::LuaTableRef;
    using HostCallback = trigger::HostCallback;
    using LuaList = trigger::LuaList;
    using HostList = trigger::HostList;
    using EventData = std::shared_ptr<engine::PointerEventData>;
    using Args = std::optional<engine::ValueList>;

    // The trigger on the node's object, attached when there is none. Raises
    // engine::NullReferenceError for an absent node.
    static engine::Ref<Derived> Get(const engine::Ref<engine::Transform>& transform) {
        return trigger::GetOrAdd<Derived>(transform, Derived::TriggerName);
    }

    // The position of the first equal entry in list, or -1.
    static std::int32_t FindLuaListener(const LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject) {
        return trigger::FindLua(list, callback, callObject);
    }
    static std::int32_t FindHostListener(const HostList& list, const HostCallback& callback) {
        return trigger::FindHost(list, callback);
    }

    // Every Lua entry of every list is disposed, then the lists are dropped.
    void OnDestroy() override {
        const auto events = static_cast<Derived&>(*this).Events();
        for (const Event& e : events) trigger::DisposeAll(e.lua);
        for (const Event& e : events) e.host.clear();
    }

protected:
    // One event: its two lists and its name in error reports.
    struct Event {
        LuaList& lua;
        HostList& host;
        const char* name;
    };
    using Events3 = std::array<Event, 3>;

    static void Raise(const Event& e, engine::PointerEventData& eventData) {
        trigger::Dispatch(e.lua, e.host, Derived::TriggerName, e.name, trigger::Share(eventData));
    }
};

}  // namespace Framework
