/*
 * Routes pointer press, release and click events on a scene object to the Lua and host callbacks
 * registered for them. Callers obtain the component through Get, then register callbacks, each of
 * which lands in the list for its event and kind. When the event system calls a pointer handler,
 * the matching pair of lists is walked with one shared event object. Destruction disposes the Lua
 * entries and empties the lists.
 */
#include "shell/ui/ClickTrigger.h"

#include "engine/core/Errors.h"
#include "engine/scene/SceneObject.h"

namespace Framework {

namespace {
constexpr const char* kName = "ClickTrigger";
}

// Looks for an existing component before adding one, so repeated calls for the same object share
// one set of listeners. The null check must come first because the next line dereferences the
// transform.
engine::Ref<ClickTrigger> ClickTrigger::Get(const engine::Ref<engine::Transform>& transform) {
    if (!transform) throw engine::NullReferenceError("ClickTrigger.Get: the transform is absent");
    engine::SceneObject& object = transform->gameObject();
    if (auto found = object.GetComponent<ClickTrigger>()) return found;
    return object.AddComponent<ClickTrigger>();
}

// Equality covers the callback and its object but not args: adding the same pair again with other
// args leaves the first registration and its args in place.
void ClickTrigger::AddDownListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args) {
    trigger::AddLua(_listLuaDownListener, callback, callObject, args);
}
// Erases the first equal entry. With no match the search gives -1 and the list stays as it is.
void ClickTrigger::RemoveDownListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    trigger::RemoveLua(_listLuaDownListener, callback, callObject);
}
void ClickTrigger::AddUpListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args) {
    trigger::AddLua(_listLuaUpListener, callback, callObject, args);
}
void ClickTrigger::RemoveUpListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    trigger::RemoveLua(_listLuaUpListener, callback, callObject);
}
void ClickTrigger::AddClickListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args) {
    trigger::AddLua(_listLuaClickListener, callback, callObject, args);
}
void ClickTrigger::RemoveClickListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    trigger::RemoveLua(_listLuaClickListener, callback, callObject);
}

void ClickTrigger::AddDownListener(const HostCallback& callback, const Args& args) {
    trigger::AddHost(_listHostDownListener, callback, args);
}
void ClickTrigger::RemoveDownListener(const HostCallback& callback) { trigger::RemoveHost(_listHostDownListener, callback); }
void ClickTrigger::AddUpListener(const HostCallback& callback, const Args& args) {
    trigger::AddHost(_listHostUpListener, callback, args);
}
void ClickTrigger::RemoveUpListener(const HostCallback& callback) { trigger::RemoveHost(_listHostUpListener, callback); }
void ClickTrigger::AddClickListener(const HostCallback& callback, const Args& args) {
    trigger::AddHost(_listHostClickListener, callback, args);
}
void ClickTrigger::RemoveClickListener(const HostCallback& callback) { trigger::RemoveHost(_listHostClickListener, callback); }

std::int32_t ClickTrigger::FindLuaListener(const LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    return trigger::FindLua(list, callback, callObject);
}
std::int32_t ClickTrigger::FindHostListener(const HostList& list, const HostCallback& callback) {
    return trigger::FindHost(list, callback);
}

// Share runs once per event, so the Lua and host listeners all receive the same event object.
void ClickTrigger::OnPointerDown(engine::PointerEventData& eventData) {
    trigger::Dispatch(_listLuaDownListener, _listHostDownListener, kName, "down", trigger::Share(eventData));
}
void ClickTrigger::OnPointerUp(engine::PointerEventData& eventData) {
    trigger::Dispatch(_listLuaUpListener, _listHostUpListener, kName, "up", trigger::Share(eventData));
}
// Removing entries while the event is running shifts the later ones. With three Lua listeners, if
// the first removes itself, the old third moves to position 1 and the old second is skipped;
// position 2 is then gone, so IndexError is raised and the host listeners are not called.
void ClickTrigger::OnPointerClick(engine::PointerEventData& eventData) {
    trigger::Dispatch(_listLuaClickListener, _listHostClickListener, kName, "click", trigger::Share(eventData));
}

// Lua entries need Dispose before they are released, which DisposeAll does before clearing each
// list; host entries are simply dropped.
void ClickTrigger::OnDestroy() {
    for (LuaList* l : {&_listLuaDownListener, &_listLuaUpListener, &_listLuaClickListener}) trigger::DisposeAll(*l);
    _listHostDownListener.clear();
    _listHostUpListener.clear();
    _listHostClickListener.clear();
}

}  // namespace Framework
