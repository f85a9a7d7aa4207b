/*
 * Pointer events, property setters and the per-frame Update all lead to Evaluate, which derives
 * one visual state from the interactable setting, the canvas groups and two pointer flags. Refresh
 * stores that state and has Tint fade the target graphic to the matching color. Clicks take a
 * separate path through Press, which checks the live conditions and not the stored state before
 * raising the event.
 */
#include "engine/ui/Button.h"

#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

void Button::SetInteractable(bool on) {
    if (on == interactable_) return;
    interactable_ = on;
    Refresh(false);
}

bool Button::IsInteractable() const { return interactable_ && CanvasGroup::For(gameObject()).interactable; }

void Button::SetTransition(Transition t) {
    transition_ = t;
    // An instant refresh reapplies the tint even when the state is the same, which a plain refresh
    // would skip.
    Refresh(true);
}

void Button::SetColors(const ColorBlock& c) {
    colors_ = c;
    Refresh(true);
}

void Button::SetTargetGraphic(Graphic* g) {
    targetGraphic_ = Ref<Graphic>(g);
    Refresh(true);
}

// The order sets the priority: disabled hides a press, and a press hides hovering. A pointer held
// down and dragged off the button therefore still reads as Pressed until its release arrives.
// Selected is never produced here.
Button::SelectionState Button::Evaluate() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_) return SelectionState::Pressed;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Button::Tint(SelectionState s, bool instant) {
    if (transition_ != Transition::ColorTint) return;
    Graphic* g = targetGraphic_.Get();
    if (!g) return;
    Color c = colors_.normalColor;
    switch (s) {
        case SelectionState::Normal: c = colors_.normalColor; break;
        case SelectionState::Highlighted: c = colors_.highlightedColor; break;
        case SelectionState::Pressed: c = colors_.pressedColor; break;
        case SelectionState::Selected: c = colors_.selectedColor; break;
        case SelectionState::Disabled: c = colors_.disabledColor; break;
    }
    g->CrossFadeColor(ui::Scale(c, colors_.colorMultiplier), instant ? 0.0f : colors_.fadeDuration, true, true);
}

void Button::Refresh(bool instant) {
    if (!isActiveAndEnabled()) return;
    // Recorded before the early return below, so that Update stops re-evaluating even when the
    // state turns out unchanged.
    evaluatedStamp_ = ui::CurrentStamp();
    evaluatedRevision_ = Transform::revision();
    SelectionState s = Evaluate();
    if (s == state_ && !instant) return;
    state_ = s;
    Tint(s, instant);
}

void Button::Awake() {
    // A graphic assigned before Awake is kept; otherwise one on the same object is used.
    if (!targetGraphic_) targetGraphic_ = GetComponent<Graphic>();
}

void Button::OnEnable() {
    state_ = Evaluate();
    Tint(state_, true);
}

void Button::OnDisable() {
    // Forget the pointer, or a button disabled in mid-press would come back as Pressed when
    // enabled again.
    pointerInside_ = pointerDown_ = false;
    state_ = SelectionState::Normal;
    // Without this the graphic would keep the tint of the last state while the button is disabled.
    if (transition_ == Transition::ColorTint)
        if (Graphic* g = targetGraphic_.Get()) g->CrossFadeColor(ui::White(), 0.0f, true, true);
}

void Button::Update() {
    // Only a change of a canvas group (a UI stamp) or of the hierarchy can change the state
    // without an event reaching the button.
    if (evaluatedStamp_ == ui::CurrentStamp() && evaluatedRevision_ == Transform::revision()) return;
    Refresh(false);
}

void Button::OnPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    Refresh(false);
}

void Button::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    Refresh(false);
}

void Button::OnPointerDown(PointerEventData& e) {
    // Other buttons neither set nor clear the pressed flag, so a right release during a left press
    // changes nothing.
    if (e.button != PointerEventData::InputButton::Left) return;
    pointerDown_ = true;
    Refresh(false);
}

void Button::OnPointerUp(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    pointerDown_ = false;
    Refresh(false);
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    Press();
}

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick_.Invoke();
}

}  // namespace engine
