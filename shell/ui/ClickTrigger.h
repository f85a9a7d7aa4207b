#pragma once
// Pointer press, release and click of a UI element, passed through to Lua and host listeners
// with the pointer event data (Lua listeners first). Each event has one Lua list and one host
// list; registrations equal to an existing one are ignored.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/Value.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/PointerEventData.h"
#include "shell/ui/TriggerListeners.h"

namespace Framework {

class ClickTrigger : public engine::Component,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IPointerClickHandler {
public:
    using LuaFunctionRef = trigger::LuaFunctionRef;
    using LuaTableRef = trigger::LuaTableRef;
    using HostCallback = trigger::HostCallback;
    using LuaList = trigger::LuaList;
    using HostList = trigger::HostList;
    using EventData = std::shared_ptr<engine::PointerEventData>;
    using Args = std::optional<engine::ValueList>;

    static engine::Ref<ClickTrigger> Get(const engine::Ref<engine::Transform>& transform);

    void AddDownListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args);
    void RemoveDownListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    void AddUpListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args);
    void RemoveUpListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    void AddClickListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args);
    void RemoveClickListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);

    void AddDownListener(const HostCallback& callback, const Args& args);
    void RemoveDownListener(const HostCallback& callback);
    void AddUpListener(const HostCallback& callback, const Args& args);
    void RemoveUpListener(const HostCallback& callback);
    void AddClickListener(const HostCallback& callback, const Args& args);
    void RemoveClickListener(const HostCallback& callback);

    // The position of the first equal entry in list, or -1.
    static std::int32_t FindLuaListener(const LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject);
    static std::int32_t FindHostListener(const HostList& list, const HostCallback& callback);

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;

    void OnDestroy() override;

    const LuaList& luaDownListeners() const { return _listLuaDownListener; }
    const LuaList& luaUpListeners() const { return _listLuaUpListener; }
    const LuaList& luaClickListeners() const { return _listLuaClickListener; }
    const HostList& hostDownListeners() const { return _listHostDownListener; }
    const HostList& hostUpListeners() const { return _listHostUpListener; }
    const HostList& hostClickListeners() const { return _listHostClickListener; }

private:
    LuaList _listLuaDownListener;
    LuaList _listLuaUpListener;
    LuaList _listLuaClickListener;
    HostList _listHostDownListener;
    HostList _listHostUpListener;
    HostList _listHostClickListener;
};

}  // namespace Framework
