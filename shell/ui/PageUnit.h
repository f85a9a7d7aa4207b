#pragma once
// A page of the paged slider (HorizonalSliderComponent): the base component of page contents,
// with focus and visibility state and hooks that derived pages override. The state changes
// only through Focus/UnFocus and Show/Hide, and each hook runs only when its state changes.
//
// Scripts, which cannot derive from it, listen instead: each change also calls the page's Lua
// listeners of that change (AddFocusListener, AddUnFocusListener, AddShowListener,
// AddHideListener, each with a function, an optional call object and optional extra
// arguments, called as function(call object, extra arguments...)), after the hook.
#include <optional>

#include "engine/core/Value.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"
#include "shell/ui/TriggerListeners.h"

namespace Framework {

class PageUnit : public engine::Component {
public:
    using LuaFunctionRef = trigger::LuaFunctionRef;
    using LuaTableRef = trigger::LuaTableRef;
    using Args = std::optional<engine::ValueList>;

    // The page on the node's object, attached when there is none. Raises
    // engine::NullReferenceError for an absent node.
    static engine::Ref<PageUnit> Get(const engine::Ref<engine::Transform>& transform) {
        return trigger::GetOrAdd<PageUnit>(transform, "PageUnit");
    }

    bool IsShowing() const { return _isShowing; }
    bool IsFocusing() const { return _isFocusing; }

    void Focus();
    void UnFocus();
    void Show();
    void Hide();

    void AddFocusListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) { trigger::AddLua(_listLuaFocusListener, f, o, a); }
    void RemoveFocusListener(const LuaFunctionRef& f, const LuaTableRef& o) { trigger::RemoveLua(_listLuaFocusListener, f, o); }
    void AddUnFocusListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) { trigger::AddLua(_listLuaUnFocusListener, f, o, a); }
    void RemoveUnFocusListener(const LuaFunctionRef& f, const LuaTableRef& o) { trigger::RemoveLua(_listLuaUnFocusListener, f, o); }
    void AddShowListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) { trigger::AddLua(_listLuaShowListener, f, o, a); }
    void RemoveShowListener(const LuaFunctionRef& f, const LuaTableRef& o) { trigger::RemoveLua(_listLuaShowListener, f, o); }
    void AddHideListener(const LuaFunctionRef& f, const LuaTableRef& o, const Args& a) { trigger::AddLua(_listLuaHideListener, f, o, a); }
    void RemoveHideListener(const LuaFunctionRef& f, const LuaTableRef& o) { trigger::RemoveLua(_listLuaHideListener, f, o); }

    // OnInit when the component is created; OnDispose, then the Lua listeners disposed, when
    // it is destroyed.
    void Awake() override { OnInit(); }
    void OnDestroy() override;

protected:
    virtual void OnFocus() {}
    virtual void OnUnFocus() {}
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void OnInit() {}
    virtual void OnDispose() {}

private:
    // A page starts shown and not focused, also before it awakes (a page on an inactive
    // object can be added, and hidden, before its Awake).
    bool _isShowing = true;
    bool _isFocusing = false;
    trigger::LuaList _listLuaFocusListener;
    trigger::LuaList _listLuaUnFocusListener;
    trigger::LuaList _listLuaShowListener;
    trigger::LuaList _listLuaHideListener;
};

}  // namespace Framework
