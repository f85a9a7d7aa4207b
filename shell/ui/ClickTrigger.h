/*
 * Binds the press, release and click callbacks of the event system to listener lists owned by the
 * component. Registration methods write to those lists, and the pointer overrides read them
 * through Events(), which pairs the Lua and host list of an event with its name. The base class
 * uses the same table to dispatch and, on destruction, to dispose and clear, so a list missing
 * from Events() would get neither.
 */
#pragma once
// Pointer press, release and click of a UI element, passed through to Lua and host listeners
// with the pointer event data (Lua listeners first). Each event has one Lua list and one host
// list; registrations equal to an existing one are ignored.
#include "engine/ui/EventHandlers.h"
#include "shell/ui/PointerTrigger.h"

namespace Framework {

// The class passes itself as the template argument because the base casts itself to that type to
// reach Events() and reads TriggerName from it.
class ClickTrigger : public PointerTrigger<ClickTrigger>,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IPointerClickHandler {
public:
    // Appears in the error for an absent transform and in the one raised when a list shrinks
    // during a dispatch.
    static constexpr const char* TriggerName = "ClickTrigger";

    // Lua overloads take the function together with its table, so one function may be registered
    // once for each distinct table.
    void AddDownListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) {
        trigger::AddLua(_listLuaDownListener, f, o, a);
    }
    void RemoveDownListener(const LuaFunctionRef& f, const LuaTableRef& o) {
        trigger::RemoveLua(_listLuaDownListener, f, o);
    }
    void AddUpListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) {
        trigger::AddLua(_listLuaUpListener, f, o, a);
    }
    void RemoveUpListener(const LuaFunctionRef& f, const LuaTableRef& o) {
        trigger::RemoveLua(_listLuaUpListener, f, o);
    }
    void AddClickListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) {
        trigger::AddLua(_listLuaClickListener, f, o, a);
    }
    void RemoveClickListener(const LuaFunctionRef& f, const LuaTableRef& o) {
        trigger::RemoveLua(_listLuaClickListener, f, o);
    }

    // Host overloads have no call object: the callback alone decides whether an entry is a
    // duplicate.
    void AddDownListener(const HostCallback& f, const Args& a) { trigger::AddHost(_listHostDownListener, f, a); }
    void RemoveDownListener(const HostCallback& f) { trigger::RemoveHost(_listHostDownListener, f); }
    void AddUpListener(const HostCallback& f, const Args& a) { trigger::AddHost(_listHostUpListener, f, a); }
    void RemoveUpListener(const HostCallback& f) { trigger::RemoveHost(_listHostUpListener, f); }
    void AddClickListener(const HostCallback& f, const Args& a) { trigger::AddHost(_listHostClickListener, f, a); }
    void RemoveClickListener(const HostCallback& f) { trigger::RemoveHost(_listHostClickListener, f); }

    // The index must match the position in Events(): 0 is down, 1 is up, 2 is click.
    void OnPointerDown(engine::PointerEventData& eventData) override { Raise(Events()[0], eventData); }
    void OnPointerUp(engine::PointerEventData& eventData) override { Raise(Events()[1], eventData); }
    void OnPointerClick(engine::PointerEventData& eventData) override { Raise(Events()[2], eventData); }

    // These accessors return references to the live lists, so later additions and removals show
    // through them.
    const LuaList& luaDownListeners() const { return _listLuaDownListener; }
    const LuaList& luaUpListeners() const { return _listLuaUpListener; }
    const LuaList& luaClickListeners() const { return _listLuaClickListener; }
    const HostList& hostDownListeners() const { return _listHostDownListener; }
    const HostList& hostUpListeners() const { return _listHostUpListener; }
    const HostList& hostClickListeners() const { return _listHostClickListener; }

private:
    // Events() is private, and the base calls it from OnDestroy.
    friend PointerTrigger<ClickTrigger>;
    // Each Event holds references to the fields below, not copies, so the array must not outlive
    // the component. Reordering the rows means changing the indexes in the pointer overrides.
    Events3 Events() {
        return {Event{_listLuaDownListener, _listHostDownListener, "down"},
                Event{_listLuaUpListener, _listHostUpListener, "up"},
                Event{_listLuaClickListener, _listHostClickListener, "click"}};
    }

    LuaList _listLuaDownListener;
    LuaList _listLuaUpListener;
    LuaList _listLuaClickListener;
    HostList _listHostDownListener;
    HostList _listHostUpListener;
    HostList _listHostClickListener;
};

}  // namespace Framework
