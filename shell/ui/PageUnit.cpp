/*
 * Turns each real change of a page's focus or visibility into one hook call and one walk over the
 * matching Lua list; a call that asks for the present state returns before either.
 */
#include "shell/ui/PageUnit.h"

namespace Framework {

namespace {

void Notify(const trigger::LuaList& list, const char* event) {
    trigger::Walk(list, "PageUnit", event, [](LuaListener& l) { l.Invoke(); });
}

}  // namespace

void PageUnit::Focus() {
    if (_isFocusing) return;
    // Set before the hook and listeners run, so that a Focus() made from one of them returns at
    // once.
    _isFocusing = true;
    OnFocus();
    Notify(_listLuaFocusListener, "focus");
}

void PageUnit::UnFocus() {
    if (!_isFocusing) return;
    _isFocusing = false;
    OnUnFocus();
    Notify(_listLuaUnFocusListener, "unfocus");
}

void PageUnit::Show() {
    if (_isShowing) return;
    _isShowing = true;
    OnShow();
    Notify(_listLuaShowListener, "show");
}

void PageUnit::Hide() {
    if (!_isShowing) return;
    _isShowing = false;
    OnHide();
    Notify(_listLuaHideListener, "hide");
}

void PageUnit::OnDestroy() {
    OnDispose();
    trigger::DisposeAll(_listLuaFocusListener);
    trigger::DisposeAll(_listLuaUnFocusListener);
    trigger::DisposeAll(_listLuaShowListener);
    trigger::DisposeAll(_listLuaHideListener);
}

}  // namespace Framework
