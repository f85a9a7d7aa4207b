/*
 * Turns pointer press, movement and release on a scene object into begin, drag and end
 * notifications for Lua and host callbacks. Get finds or attaches the component, and the add and
 * remove methods maintain a separate list for each event and callback kind. The press and release
 * handlers forward to the begin and end methods, which dispatch as the drag handler does.
 * Destruction disposes the Lua entries and empties the lists.
 */
#include "shell/ui/DragTrigger.h"

#include "engine/core/Errors.h"
#include "engine/scene/SceneObject.h"

namespace Framework {

namespace {
constexpr const char* kName = "DragTrigger";
}

// Reuses the component already on the object, so listeners added through separate Get calls end up
// in the same lists. An absent transform raises an error before anything is attached.
engine::Ref<DragTrigger> DragTrigger::Get(const engine::Ref<engine::Transform>& transform) {
    if (!transform) throw engine::NullReferenceError("DragTrigger.Get: the transform is absent");
    engine::SceneObject& object = transform->gameObject();
    if (auto found = object.GetComponent<DragTrigger>()) return found;
    return object.AddComponent<DragTrigger>();
}

// A new entry goes to the end of the list, so listeners run in the order they were added. An equal
// callback and object pair is ignored even if its args differ.
void DragTrigger::AddBeginListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args) {
    trigger::AddLua(_listLuaBeginListener, callback, callObject, args);
}
void DragTrigger::RemoveBeginListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    trigger::RemoveLua(_listLuaBeginListener, callback, callObject);
}
void DragTrigger::AddDragListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args) {
    trigger::AddLua(_listLuaDragListener, callback, callObject, args);
}
void DragTrigger::RemoveDragListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    trigger::RemoveLua(_listLuaDragListener, callback, callObject);
}
void DragTrigger::AddEndListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args) {
    trigger::AddLua(_listLuaEndListener, callback, callObject, args);
}
void DragTrigger::RemoveEndListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    trigger::RemoveLua(_listLuaEndListener, callback, callObject);
}

// Host entries sit in their own list, so they run after the Lua entries of the event whatever the
// order of registration.
void DragTrigger::AddBeginListener(const HostCallback& callback, const Args& args) {
    trigger::AddHost(_listHostBeginListener, callback, args);
}
void DragTrigger::RemoveBeginListener(const HostCallback& callback) { trigger::RemoveHost(_listHostBeginListener, callback); }
void DragTrigger::AddDragListener(const HostCallback& callback, const Args& args) {
    trigger::AddHost(_listHostDragListener, callback, args);
}
void DragTrigger::RemoveDragListener(const HostCallback& callback) { trigger::RemoveHost(_listHostDragListener, callback); }
void DragTrigger::AddEndListener(const HostCallback& callback, const Args& args) {
    trigger::AddHost(_listHostEndListener, callback, args);
}
void DragTrigger::RemoveEndListener(const HostCallback& callback) { trigger::RemoveHost(_listHostEndListener, callback); }

// Returns a zero-based position, which is valid only until the list changes, because removal
// shifts later entries down.
std::int32_t DragTrigger::FindLuaListener(const LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    return trigger::FindLua(list, callback, callObject);
}
std::int32_t DragTrigger::FindHostListener(const HostList& list, const HostCallback& callback) {
    return trigger::FindHost(list, callback);
}

// An error thrown by a Lua listener leaves the dispatch at once, so the remaining Lua listeners
// and the host listeners miss this event.
void DragTrigger::OnBeginDrag(engine::PointerEventData& eventData) {
    trigger::Dispatch(_listLuaBeginListener, _listHostBeginListener, kName, "begin", trigger::Share(eventData));
}
void DragTrigger::OnEndDrag(engine::PointerEventData& eventData) {
    trigger::Dispatch(_listLuaEndListener, _listHostEndListener, kName, "end", trigger::Share(eventData));
}
// Begin comes from the press itself, so listeners hear it before any movement.
void DragTrigger::OnPointerDown(engine::PointerEventData& eventData) { OnBeginDrag(eventData); }
void DragTrigger::OnPointerUp(engine::PointerEventData& eventData) { OnEndDrag(eventData); }
// Runs once per drag callback. A listener added during the walk is first called on the next one,
// because the entry count is taken at the start.
void DragTrigger::OnDrag(engine::PointerEventData& eventData) {
    trigger::Dispatch(_listLuaDragListener, _listHostDragListener, kName, "drag", trigger::Share(eventData));
}

// Disposes the Lua entries while the lists still hold them, then releases the host entries, which
// have no dispose step here.
void DragTrigger::OnDestroy() {
    for (LuaList* l : {&_listLuaBeginListener, &_listLuaDragListener, &_listLuaEndListener}) trigger::DisposeAll(*l);
    _listHostBeginListener.clear();
    _listHostDragListener.clear();
    _listHostEndListener.clear();
}

}  // namespace Framework
