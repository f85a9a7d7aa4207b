#pragma once
// A button: a pointer click on it (press and release on the button, while it is
// interactable) raises onClick. With the ColorTint transition its target graphic is tinted by
// state: normal, highlighted (pointer over it), pressed, disabled (not interactable, or in a
// canvas group that is not interactable), fading over colors.fadeDuration.
#include <cstddef>
#include <cstdint>

#include "engine/assets/Color.h"
#include "engine/core/Delegate.h"
#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"

namespace engine {

struct ColorBlock {
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightedColor{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f};
    Color pressedColor{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f};
    Color selectedColor{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f};
    Color disabledColor{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 128.0f / 255.0f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;
    friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

// The click event of a button: listeners without arguments, called in the order added.
class ButtonClickedEvent {
public:
    using Listener = Delegate<void()>;
    void AddListener(const Listener& l) { event_.Add(l); }
    void RemoveListener(const Listener& l) { event_.Remove(l); }
    void RemoveAllListeners() { event_.Clear(); }
    std::size_t listenerCount() const { return event_.Count(); }
    void Invoke() const { event_.Invoke(); }

private:
    Event<> event_;
};

class Button : public Component,
               public IPointerEnterHandler,
               public IPointerExitHandler,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
public:
    enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
    enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    // Interactable, and no enabled canvas group above it says otherwise.
    bool IsInteractable() const;
    Transition transition() const { return transition_; }
    void SetTransition(Transition t);
    const ColorBlock& colors() const { return colors_; }
    void SetColors(const ColorBlock& c);
    Graphic* targetGraphic() const { return targetGraphic_.Get(); }
    void SetTargetGraphic(Graphic* g);
    ButtonClickedEvent& onClick() { return onClick_; }

    SelectionState currentSelectionState() const { return state_; }

    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerClick(PointerEventData& eventData) override;
    // Raises onClick as a click would (when active and interactable).
    void Press();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    SelectionState Evaluate() const;
    void Refresh(bool instant);
    void Tint(SelectionState s, bool instant);

    bool interactable_ = true;
    Transition transition_ = Transition::ColorTint;
    ColorBlock colors_;
    Ref<Graphic> targetGraphic_;
    ButtonClickedEvent onClick_;
    bool pointerInside_ = false;
    bool pointerDown_ = false;
    SelectionState state_ = SelectionState::Normal;
    // The UI stamp and transform revision of the last evaluation: canvas groups above can
    // change the state only when one of them moved.
    std::uint64_t evaluatedStamp_ = 0;
    std::uint64_t evaluatedRevision_ = 0;
};

}  // namespace engine
