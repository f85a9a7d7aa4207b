#pragma once
// Dragging of a UI element for Lua and host listeners: the pointer press raises Begin
// (OnBeginDrag), each drag movement raises Drag, the pointer release raises End (OnEndDrag),
// each with the pointer event data, Lua listeners first. There is no movement threshold of its
// own: a tap raises Begin and End and no Drag.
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

class DragTrigger : public engine::Component,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler,
                    public engine::IDragHandler {
public:
    using LuaFunctionRef = trigger::LuaFunctionRef;
    using LuaTableRef = trigger::LuaTableRef;
    using HostCallback = trigger::HostCallback;
    using LuaList = trigger::LuaList;
    using HostList = trigger::HostList;
    using EventData = std::shared_ptr<engine::PointerEventData>;
    using Args = std::optional<engine::ValueList>;

    static engine::Ref<DragTrigger> Get(const engine::Ref<engine::Transform>& transform);

    void AddBeginListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args);
    void RemoveBeginListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    void AddDragListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args);
    void RemoveDragListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    void AddEndListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args);
    void RemoveEndListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);

    void AddBeginListener(const HostCallback& callback, const Args& args);
    void RemoveBeginListener(const HostCallback& callback);
    void AddDragListener(const HostCallback& callback, const Args& args);
    void RemoveDragListener(const HostCallback& callback);
    void AddEndListener(const HostCallback& callback, const Args& args);
    void RemoveEndListener(const HostCallback& callback);

    static std::int32_t FindLuaListener(const LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject);
    static std::int32_t FindHostListener(const HostList& list, const HostCallback& callback);

    // Raise Begin and End.
    void OnBeginDrag(engine::PointerEventData& eventData);
    void OnEndDrag(engine::PointerEventData& eventData);

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;

    void OnDestroy() override;

    const LuaList& luaBeginListeners() const { return _listLuaBeginListener; }
    const LuaList& luaDragListeners() const { return _listLuaDragListener; }
    const LuaList& luaEndListeners() const { return _listLuaEndListener; }
    const HostList& hostBeginListeners() const { return _listHostBeginListener; }
    const HostList& hostDragListeners() const { return _listHostDragListener; }
    const HostList& hostEndListeners() const { return _listHostEndListener; }

private:
    LuaList _listLuaBeginListener;
    LuaList _listLuaDragListener;
    LuaList _listLuaEndListener;
    HostList _listHostBeginListener;
    HostList _listHostDragListener;
    HostList _listHostEndListener;
};

}  // namespace Framework
