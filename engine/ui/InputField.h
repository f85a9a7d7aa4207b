#pragma once
// A one-line text field a person types into. A tap (a click through the event system) focuses
// it; while focused it takes the window's text input (Input::textEvents: typed and composed
// text, so input methods for Chinese and Japanese work, backspace and enter), shows a caret
// that blinks on the app's clock, and has the platform's text input (and the desktop's
// on-screen keyboard panel) switched on. A press anywhere outside it, Deactivate, enter, or
// the field going away ends the editing.
//
//   textComponent  the Text that shows the text (default: the child "Text", else the first
//                  Text below); it is made one line (no wrapping, no rich-text tags)
//   placeholder    a graphic shown while the text is empty and nothing is being composed
//                  (default: the child "Placeholder")
//   characterLimit the most characters (code points) the text takes; 0: no limit
//   caretBlinkRate blinks a second (0: always shown); caretWidth in the text's units
//
// Events (listeners get the text): onValueChanged at every change of the text (typing,
// backspace, setting `text`), onSubmit when enter is pressed, onEndEdit when the editing ends
// (after onSubmit for enter). Text set from outside (SetText) is cleaned like typed text and
// cut to the limit. A text wider than the field is aligned to the right while it does not fit,
// so that its end and the caret stay in view (put a RectMask2D on the field to clip the start).
// Backspace removes one whole character; while an input method composes, the
// composition is shown after the text and backspace belongs to the input method.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/core/Delegate.h"
#include "engine/scene/Component.h"
#include "engine/scene/Rect.h"
#include "engine/scene/Ref.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Input.h"
#include "engine/ui/Text.h"

namespace engine {

class Font;
class Graphic;
class SceneObject;
class Image;

// An event of an input field: listeners take the text; called in the order added.
class InputFieldEvent {
public:
    using Listener = Delegate<void(std::string)>;
    void AddListener(const Listener& l) {
        if (l) listeners_.push_back(l);
    }
    // Removes the last listener equal to l.
    void RemoveListener(const Listener& l);
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }
    // Calls the listeners of the moment, in order; one that raises is logged and the others
    // still run.
    void Invoke(const std::string& text) const;

private:
    std::vector<Listener> listeners_;
};

class InputField : public Component, public IPointerClickHandler {
public:
    static constexpr float DefaultCaretBlinkRate = 0.85f;

    // The field that has the focus, or null.
    static InputField* focused();
    // A ready field under parent, named "InputField": a white 480 x 72 background (Image) that
    // clips what it holds (RectMask2D), a
    // child "Text" (size 32, dark, middle left, 16 units in from the sides) and a child
    // "Placeholder" showing placeholderText in grey italics. Text and placeholder use the
    // fallback font (it has Chinese characters) unless font is given.
    static Ref<InputField> Create(const Ref<SceneObject>& parent, const std::string& placeholderText = {},
                                  std::shared_ptr<Font> font = nullptr);

    const std::string& text() const { return text_; }
    // Sets the text (cleaned, cut to the limit); onValueChanged when it changed.
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);

    Text* textComponent() const;
    void SetTextComponent(Text* text);
    Graphic* placeholder() const;
    void SetPlaceholder(Graphic* placeholder);
    int characterLimit() const { return characterLimit_; }
    // Negative values count as 0; a shorter limit cuts the text.
    void SetCharacterLimit(int limit);
    float caretBlinkRate() const { return caretBlinkRate_; }
    void SetCaretBlinkRate(float rate) { caretBlinkRate_ = rate < 0 ? 0 : rate; }
    float caretWidth() const { return caretWidth_; }
    void SetCaretWidth(float width) { caretWidth_ = width < 0.5f ? 0.5f : width; }
    Color caretColor() const { return caretColor_; }
    void SetCaretColor(Color c) { caretColor_ = c; }
    bool interactable() const { return interactable_; }
    // An editing field that stops being interactable ends its editing.
    void SetInteractable(bool on);

    bool isFocused() const { return focused() == this; }
    // The input method's unfinished text shown after the text.
    const std::string& compositionString() const { return composition_; }
    // Whether the caret is drawn in this frame (focused, and in the shown half of a blink).
    bool caretVisible() const;
    // The caret's rectangle in the text component's own space (valid while focused).
    Rect caretRect() const;
    // The caret object (made on the first focus; null before).
    Image* caret() const;

    // Takes the focus (the one focused field before ends its editing).
    void ActivateInputField();
    // Ends the editing: onEndEdit, the caret hidden, the text input off.
    void DeactivateInputField();
    // Applies one piece of text input as typed (the field need not be focused).
    void ProcessEvent(const TextInputEvent& event);

    InputFieldEvent& onValueChanged() { return onValueChanged_; }
    InputFieldEvent& onSubmit() { return onSubmit_; }
    InputFieldEvent& onEndEdit() { return onEndEdit_; }

    void OnPointerClick(PointerEventData& eventData) override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;

private:
    void Insert(std::string_view text);
    void Changed(bool notify);
    void Refresh();
    void ResolveParts() const;
    bool PressedOutside() const;
    float MeasureWidth(std::string_view text) const;
    Rect ScreenRect() const;
    void Blur(bool notify);

    std::string text_;
    std::string composition_;
    int compositionCursor_ = 0;
    mutable Ref<Text> textComponent_;
    mutable Ref<Graphic> placeholder_;
    mutable bool resolved_ = false;
    Ref<Image> caret_;
    int characterLimit_ = 0;
    float caretBlinkRate_ = DefaultCaretBlinkRate;
    float caretWidth_ = 2.0f;
    Color caretColor_{0.196f, 0.196f, 0.196f, 1.0f};
    bool interactable_ = true;
    float blinkStart_ = 0;
    std::int32_t focusFrame_ = -1;
    bool alignedRight_ = false;
    TextAnchor ownAlignment_ = TextAnchor::UpperLeft;
    InputFieldEvent onValueChanged_, onSubmit_, onEndEdit_;
};

}  // namespace engine
