/*
 * Turns pointer events into a two-stage scale animation and a delayed click. The pointer handlers
 * only set flags; Update reads them each frame, plays the press stage before the release stage and
 * calls the listeners when the release stage ends. _isPlay marks a running stage and holds back
 * new presses, while _lastAnimateTime is the start of the current stage, or -1 when it is still to
 * be stamped.
 */
#include "shell/ui/ButtonTrigger.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneObject.h"

namespace Framework {

namespace {
constexpr const char* kName = "ButtonTrigger";
}

engine::Ref<ButtonTrigger> ButtonTrigger::Get(const engine::Ref<engine::Transform>& transform) {
    return trigger::GetOrAdd<ButtonTrigger>(transform, kName);
}

void ButtonTrigger::Awake() {
    button = GetComponent<engine::Button>();
    if (button) {
        engine::ColorBlock colors = button->colors();
        // These colours are the same white, so moving between the three states shows no tint and
        // the scale alone marks a press. The block is a local copy that takes effect only through
        // SetColors.
        colors.normalColor = {1, 1, 1, 1};
        colors.highlightedColor = {1, 1, 1, 1};
        colors.pressedColor = {1, 1, 1, 1};
        colors.disabledColor = {0.5f, 0.5f, 0.5f, 1};
        colors.selectedColor = {0, 0, 0, 0};
        colors.colorMultiplier = 1.0f;
        colors.fadeDuration = 0.0f;
        button->SetColors(colors);
    }
    // Taken once, so that ApplyScale multiplies the original scale and factors don't pile up. A
    // scale set from elsewhere later is overwritten by the next animation.
    _sourceScale = transform().localScale();
}

void ButtonTrigger::AddClickListener(const LuaFunctionRef& callback, const LuaTableRef& callObject,
                                     const std::optional<engine::ValueList>& args) {
    trigger::AddLua(_listLuaListener, callback, callObject, args);
}
void ButtonTrigger::RemoveClickListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    trigger::RemoveLua(_listLuaListener, callback, callObject);
}
void ButtonTrigger::AddClickListener(const HostCallback& callback, const std::optional<engine::ValueList>& args) {
    trigger::AddHost(_listHostListener, callback, args);
}
void ButtonTrigger::RemoveClickListener(const HostCallback& callback) { trigger::RemoveHost(_listHostListener, callback); }
std::int32_t ButtonTrigger::FindLuaListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) const {
    return trigger::FindLua(_listLuaListener, callback, callObject);
}
std::int32_t ButtonTrigger::FindHostListener(const HostCallback& callback) const {
    return trigger::FindHost(_listHostListener, callback);
}

void ButtonTrigger::InvokeClickListener() { trigger::Dispatch(_listLuaListener, _listHostListener, kName, "click"); }

bool ButtonTrigger::Interactable() const { return button && button->interactable(); }

void ButtonTrigger::OnPointerDown(engine::PointerEventData&) {
    if (!button) return;
    if (Interactable() && !_isPlay) {
        _isClickDown = true;
        _isPlay = true;
        _lastAnimateTime = -1.0f;
    }
}

void ButtonTrigger::OnPointerUp(engine::PointerEventData&) {
    if (!button) return;
    // _isClickDown lets a release in while the press stage still runs, even if the button has
    // stopped being interactable since.
    if ((Interactable() && !_isPlay) || _isClickDown) {
        _isClickUp = true;
        _isPlay = true;
    }
}

void ButtonTrigger::OnPointerClick(engine::PointerEventData&) {
    if (!button) return;
    // A click that follows its release finds _isPlay already set, so _isClickUp is what admits it.
    // It stays pending until a release stage ends.
    if ((Interactable() && !_isPlay) || _isClickDown || _isClickUp) _isClick = true;
}

void ButtonTrigger::ApplyScale(float factor) {
    transform().SetLocalScale({_sourceScale.x * factor, _sourceScale.y * factor, _sourceScale.z * factor});
}

void ButtonTrigger::Update() {
    if (!_isPlay) return;
    const float now = static_cast<float>(engine::Time::RealtimeSinceStartup());
    if (_isClickDown) {
        // The stage starts at the first Update after the press, not at the event. Stamped at 5.00,
        // an Update at 5.06 gives t = 0.06, an eased fraction of 0.648 and a factor of about
        // 1.065.
        if (_lastAnimateTime < 0.0f) {
            _lastAnimateTime = now;
            return;
        }
        const float t = std::min(now - _lastAnimateTime, ClickDownAnimationDuration);
        ApplyScale(ClickDownAnimationCurve.Evaluate(t));
        if (t < ClickDownAnimationDuration) return;
        _isClickDown = false;
        // Clearing the stamp lets a waiting release start its own stage in this same Update.
        _lastAnimateTime = -1.0f;
    }
    if (_isClickUp) {
        if (_lastAnimateTime < 0.0f) {
            _lastAnimateTime = now;
        } else {
            // Capping t at the duration makes the last step land exactly on factor 1.0, however
            // late the frame comes.
            const float t = std::min(now - _lastAnimateTime, ClickUpAnimationDuration);
            ApplyScale(ClickUpAnimationCurve.Evaluate(t));
            if (t >= ClickUpAnimationDuration) {
                _isClickUp = false;
                _lastAnimateTime = -1.0f;
                if (_isClick) {
                    _isClick = false;
                    _isPlay = false;  // the listeners see an idle button
                    InvokeClickListener();
                }
            }
        }
    }
    // After a press stage with no release waiting, this reopens OnPointerUp while the object stays
    // enlarged. A press made by a listener just now has set _isClickDown, so its animation goes
    // on.
    if (!_isClickDown && !_isClickUp) _isPlay = false;
}

void ButtonTrigger::OnDestroy() {
    trigger::DisposeAll(_listLuaListener);
    _listHostListener.clear();
}

}  // namespace Framework
