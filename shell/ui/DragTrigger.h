/*
 * Maps press, drag and release callbacks onto begin, drag and end listener lists held by the
 * component. The press and release overrides go through OnBeginDrag and OnEndDrag, which can also
 * be called directly to raise those events. Raising looks up the list pair in Events() and hands
 * it to the base class, which walks the Lua list and then the host list. The base also relies on
 * Events() to find the lists it must empty on destruction.
 */
#pragma once
// Dragging of a UI element for Lua and host listeners: the pointer press raises Begin
// (OnBeginDrag), each drag movement raises Drag, the pointer release raises End (OnEndDrag),
// each with the pointer event data, Lua listeners first. There is no movement threshold of its
// own: a tap raises Begin and End and no Drag.
#include "engine/ui/EventHandlers.h"
#include "shell/ui/PointerTrigger.h"

namespace Framework {

// Begin and End depend on the pointer down and up interfaces, so only the movement part uses a
// drag interface. The class names itself as template argument so that the base can call its
// Events().
class DragTrigger : public PointerTrigger<DragTrigger>,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler,
                    public engine::IDragHandler {
public:
    // Must be accessible to the base template, which puts it in front of its error messages.
    static constexpr const char* TriggerName = "DragTrigger";

    void AddBeginListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) {
        trigger::AddLua(_listLuaBeginListener, f, o, a);
    }
    // Pass the same function and table as when adding; args play no part in finding the entry.
    void RemoveBeginListener(const LuaFunctionRef& f, const LuaTableRef& o) {
        trigger::RemoveLua(_listLuaBeginListener, f, o);
    }
    void AddDragListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) {
        trigger::AddLua(_listLuaDragListener, f, o, a);
    }
    void RemoveDragListener(const LuaFunctionRef& f, const LuaTableRef& o) {
        trigger::RemoveLua(_listLuaDragListener, f, o);
    }
    void AddEndListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) {
        trigger::AddLua(_listLuaEndListener, f, o, a);
    }
    void RemoveEndListener(const LuaFunctionRef& f, const LuaTableRef& o) {
        trigger::RemoveLua(_listLuaEndListener, f, o);
    }

    void AddBeginListener(const HostCallback& f, const Args& a) { trigger::AddHost(_listHostBeginListener, f, a); }
    void RemoveBeginListener(const HostCallback& f) { trigger::RemoveHost(_listHostBeginListener, f); }
    void AddDragListener(const HostCallback& f, const Args& a) { trigger::AddHost(_listHostDragListener, f, a); }
    void RemoveDragListener(const HostCallback& f) { trigger::RemoveHost(_listHostDragListener, f); }
    void AddEndListener(const HostCallback& f, const Args& a) { trigger::AddHost(_listHostEndListener, f, a); }
    void RemoveEndListener(const HostCallback& f) { trigger::RemoveHost(_listHostEndListener, f); }

    // Raise Begin and End.
    void OnBeginDrag(engine::PointerEventData& eventData) { Raise(Events()[0], eventData); }
    // Index 2, not 1: the end event is the last row of Events(), after drag.
    void OnEndDrag(engine::PointerEventData& eventData) { Raise(Events()[2], eventData); }

    // A press followed by two drag callbacks and a release gives Begin, Drag, Drag, End.
    void OnPointerDown(engine::PointerEventData& eventData) override { OnBeginDrag(eventData); }
    void OnPointerUp(engine::PointerEventData& eventData) override { OnEndDrag(eventData); }
    void OnDrag(engine::PointerEventData& eventData) override { Raise(Events()[1], eventData); }

    // Read-only views of the live lists; changes go through the add and remove methods, which keep
    // duplicates out.
    const LuaList& luaBeginListeners() const { return _listLuaBeginListener; }
    const LuaList& luaDragListeners() const { return _listLuaDragListener; }
    const LuaList& luaEndListeners() const { return _listLuaEndListener; }
    const HostList& hostBeginListeners() const { return _listHostBeginListener; }
    const HostList& hostDragListeners() const { return _listHostDragListener; }
    const HostList& hostEndListeners() const { return _listHostEndListener; }

private:
    // Lets the base class reach the private Events() when it clears the lists.
    friend PointerTrigger<DragTrigger>;
    // Row order is fixed by the indexes used above: begin 0, drag 1, end 2. The rows refer to the
    // member lists directly, so clearing through a row clears the field.
    Events3 Events() {
        return {Event{_listLuaBeginListener, _listHostBeginListener, "begin"},
                Event{_listLuaDragListener, _listHostDragListener, "drag"},
                Event{_listLuaEndListener, _listHostEndListener, "end"}};
    }

    LuaList _listLuaBeginListener;
    LuaList _listLuaDragListener;
    LuaList _listLuaEndListener;
    HostList _listHostBeginListener;
    HostList _listHostDragListener;
    HostList _listHostEndListener;
};

}  // namespace Framework
