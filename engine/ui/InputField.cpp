/*
 * A one-line text field: it turns the frame's text events into stored text, shows that text
 * through a Text component and draws its own blinking caret at the end of it. At most one field
 * holds the focus, through a slot shared by all of them. Activation takes the slot and turns text
 * input on; from the next frame Update feeds the events to ProcessEvent, which edits the text and
 * redraws through Changed or Refresh. LateUpdate then blinks and places the caret and reports
 * where the typing happens. Losing the focus goes through Blur, which drops unfinished input and,
 * unless told otherwise, runs onEndEdit.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/core/Utf8.h"
#include "engine/log/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SafeCall.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {
// One slot for all fields, so giving it to one field takes it from another.
Ref<InputField>& FocusedRef() {
    static Ref<InputField> focused;
    return focused;
}
}  // namespace

// Removes one entry per call, searching from the back, so the latest of several equal listeners
// goes first.
void InputFieldEvent::RemoveListener(const Listener& l) {
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
        if (*it == l) {
            // erase needs a forward iterator, and base() points one past the element, hence the
            // step first. With [A, B, A] and l equal to A, the match is index 2, next(it).base()
            // is index 2, and [A, B] remains.
            listeners_.erase(std::next(it).base());
            return;
        }
    }
}

void InputFieldEvent::Invoke(const std::string& text) const {
    if (listeners_.empty()) return;
    // Listeners may add or remove listeners while they run, which would invalidate a loop over
    // listeners_. The copy keeps the loop valid; a listener removed during the round is still
    // called in it.
    const std::vector<Listener> snapshot = listeners_;
    for (const Listener& l : snapshot) SafeCall([&] { l(text); });
}

InputField* InputField::focused() {
    // A destroyed field still in the slot counts as no focus.
    InputField* f = FocusedRef().Get();
    return f && !f->IsDestroyed() ? f : nullptr;
}

// Builds the object, both text parts and then the field, and hands the parts over directly, so the
// lookup by child name is not needed here. Raises ArgumentError when parent is absent; without a
// font the Text components keep their own.
Ref<InputField> InputField::Create(const Ref<SceneObject>& parent, const std::string& placeholderText,
                                   std::shared_ptr<Font> font) {
    if (!parent) throw ArgumentError("InputField.Create: the parent is absent");
    Scene& scene = parent->scene();
    Ref<SceneObject> root = scene.CreateUIObject("InputField", parent);
    root->rectTransform()->SetSizeDelta({480, 72});
    root->AddComponent<Image>()->SetColor({1, 1, 1, 1});
    root->AddComponent<RectMask2D>();
    auto part = [&](const char* name, Color color, FontStyle style, const std::string& text) {
        Ref<SceneObject> o = scene.CreateUIObject(name, root);
        RectTransform* rt = o->rectTransform();
        // Both parts stretch with the root, inset by 16 at the sides and 6 above and below: in a
        // 480 by 72 field the text gets 448 by 60.
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetOffsetMin({16, 6});
        rt->SetOffsetMax({-16, -6});
        Ref<Text> t = o->AddComponent<Text>();
        if (font) t->SetFont(font);
        t->SetFontSize(32);
        t->SetColor(color);
        t->SetFontStyle(style);
        t->SetAlignment(TextAnchor::MiddleLeft);
        t->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
        t->SetSupportRichText(false);
        t->SetText(text);
        return t;
    };
    Ref<Text> placeholder = part("Placeholder", {0.55f, 0.55f, 0.6f, 1}, FontStyle::Italic, placeholderText);
    placeholder->SetRaycastTarget(false);
    Ref<Text> text = part("Text", {0.12f, 0.12f, 0.16f, 1}, FontStyle::Normal, "");
    text->SetRaycastTarget(false);
    Ref<InputField> field = root->AddComponent<InputField>();
    field->SetTextComponent(text.Get());
    field->SetPlaceholder(placeholder.Get());
    return field;
}

// ---- settings ----

void InputField::SetText(std::string_view text) {
    // The comparison comes after cleaning and cutting, so listeners hear about stored changes
    // alone. With a limit of 3 and "abc" stored, setting "abcd" stores "abc" again and notifies
    // nobody.
    const std::string before = text_;
    SetTextWithoutNotify(text);
    if (text_ != before) onValueChanged_.Invoke(text_);
}

void InputField::SetTextWithoutNotify(std::string_view text) {
    bool replaced = false;
    std::string clean = Utf8::Sanitize(text, true, &replaced);
    if (replaced)
        Log::Warning("InputField \"" + name() + "\": text with bytes that are not UTF-8 or with control characters was "
                     "cleaned");
    // The limit counts characters, while resize needs bytes: "héllo" with a limit of 2 keeps "hé",
    // which is 3 bytes. A limit of 0 means no limit.
    if (characterLimit_ > 0) clean.resize(Utf8::PrefixBytes(clean, static_cast<std::size_t>(characterLimit_)));
    text_ = std::move(clean);
    Changed(false);
}

Text* InputField::textComponent() const {
    ResolveParts();
    return textComponent_.Get();
}

void InputField::SetTextComponent(Text* text) {
    textComponent_ = Ref<Text>(text);
    // Marks the lookup as done, so an explicit null stays null and neither part is searched for by
    // name afterwards.
    resolved_ = true;
    Refresh();
}

Graphic* InputField::placeholder() const {
    ResolveParts();
    return placeholder_.Get();
}

void InputField::SetPlaceholder(Graphic* placeholder) {
    // The lookup has to run first: if it came later, it would fill a placeholder deliberately set
    // to null with the child of that name.
    ResolveParts();
    placeholder_ = Ref<Graphic>(placeholder);
    Refresh();
}

void InputField::SetCharacterLimit(int limit) {
    characterLimit_ = std::max(limit, 0);
    // Text that is now too long is cut by setting it again, which also runs onValueChanged.
    // Passing a view of text_ itself works because the cleaned copy is made before text_ is
    // overwritten.
    if (characterLimit_ > 0 && Utf8::Length(text_) > static_cast<std::size_t>(characterLimit_)) SetText(text_);
}

void InputField::SetInteractable(bool on) {
    interactable_ = on;
    // Switching the field off while it is edited ends the edit, with onEndEdit.
    if (!on && isFocused()) DeactivateInputField();
}

void InputField::ResolveParts() const {
    // The search runs once, even if it finds nothing, so the warning below is not repeated. Parts
    // already set are kept.
    if (resolved_ || IsDestroyed()) return;
    resolved_ = true;
    if (!textComponent_) {
        if (auto child = gameObject().Find("Text")) textComponent_ = child->GetComponent<Text>();
        if (!textComponent_) textComponent_ = GetComponentInChildren<Text>(true);
    }
    if (!placeholder_) {
        if (auto child = gameObject().Find("Placeholder")) placeholder_ = child->GetComponent<Graphic>();
    }
    if (!textComponent_)
        Log::Warning("InputField \"" + gameObject().path() + "\": no Text to show the text in (a child \"Text\"); "
                     "typing still changes the field's text");
}

// ---- editing ----

void InputField::ActivateInputField() {
    if (IsDestroyed() || !isActiveAndEnabled() || !interactable_) return;
    if (isFocused()) return;
    // The other field must let go before the slot changes hands: Blur returns early for a field
    // without the focus, so its onEndEdit would be lost. Its switching off of text input also has
    // to precede the switching on below.
    if (InputField* other = focused()) other->DeactivateInputField();
    FocusedRef() = GetComponent<InputField>();
    // Update compares this with the current frame to skip text events from the frame of
    // activation.
    focusFrame_ = Time::frameCount();
    blinkStart_ = Time::unscaledTime();
    composition_.clear();
    Input::SetTextInputActive(true, ScreenRect());
    Refresh();
}

void InputField::DeactivateInputField() { Blur(true); }

void InputField::Blur(bool notify) {
    if (!isFocused()) return;
    // The slot is emptied before anything else, so a nested call to Blur returns at the check
    // above. onEndEdit comes last, when the field is already out of editing, and its listeners may
    // focus a field again. Unfinished composition is discarded, not added to the text.
    FocusedRef() = {};
    Input::SetTextInputActive(false);
    composition_.clear();
    compositionCursor_ = 0;
    if (!IsDestroyed()) Refresh();
    if (notify) onEndEdit_.Invoke(text_);
}

void InputField::Insert(std::string_view typed) {
    std::string add(typed);
    if (characterLimit_ > 0) {
        const std::size_t have = Utf8::Length(text_);
        // Room is counted in characters and never goes below 0, even if the text is already at the
        // limit. With a limit of 5 and 3 characters stored, typing "wxyz" adds "wx".
        const std::size_t room = have >= static_cast<std::size_t>(characterLimit_) ? 0 : characterLimit_ - have;
        add.resize(Utf8::PrefixBytes(add, room));
    }
    if (add.empty()) return;
    // Typing appends: the caret has no position of its own inside the committed text. When nothing
    // fits, the return above skips the notification too.
    text_ += add;
    Changed(true);
}

void InputField::ProcessEvent(const TextInputEvent& e) {
    switch (e.kind) {
        case TextInputEvent::Kind::Text: {
            composition_.clear();
            compositionCursor_ = 0;
            // Events from Input are clean already; others are cleaned here.
            bool replaced = false;
            const std::string clean = Utf8::Sanitize(e.text, true, &replaced);
            if (replaced)
                Log::Warning("InputField \"" + name() + "\": typed text with bytes that are not UTF-8 or with control "
                             "characters was cleaned");
            Insert(clean);
            // Insert does not redraw when it adds nothing, for example at the character limit, but
            // the composition cleared above must still vanish from the display.
            Refresh();
            break;
        }
        case TextInputEvent::Kind::Composition:
            // The composition is kept apart from text_: it is displayed, but it neither counts
            // towards the limit nor runs onValueChanged.
            composition_ = Utf8::Sanitize(e.text);
            compositionCursor_ = std::clamp(e.cursor, 0, static_cast<int>(Utf8::Length(composition_)));
            // A negative cursor means the end, replacing the 0 that the clamp gave. For a
            // composition of 2 characters, a cursor of -1 or 5 becomes 2.
            if (e.cursor < 0) compositionCursor_ = static_cast<int>(Utf8::Length(composition_));
            blinkStart_ = Time::unscaledTime();
            Refresh();
            break;
        case TextInputEvent::Kind::Backspace:
            if (!composition_.empty()) break;  // the input method edits its own text
            // On empty text nothing is removed, so no change is reported.
            if (Utf8::PopBack(text_)) Changed(true);
            break;
        case TextInputEvent::Kind::Submit: {
            // The copy gives all listeners the same submitted text, even if one of them clears the
            // field. onEndEdit follows from the deactivation and gets the text as the listeners
            // left it.
            const std::string submitted = text_;
            onSubmit_.Invoke(submitted);
            DeactivateInputField();
            break;
        }
    }
}

void InputField::Changed(bool notify) {
    // Restarting the blink keeps the caret visible right after an edit. The display is refreshed
    // before listeners run, so they find it matching the text.
    blinkStart_ = Time::unscaledTime();
    Refresh();
    if (notify) onValueChanged_.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }

// ---- frame ----

void InputField::Start() {
    // A template makes the children after the components: they are looked up from here.
    ResolveParts();
    Refresh();
}

void InputField::OnDisable() { Blur(true); }

void InputField::OnDestroy() {
    // No onEndEdit from here, as the field is going away.
    Blur(false);
    // The caret is a child of the Text's object, which may lie outside this field's own hierarchy,
    // so it is destroyed explicitly.
    if (caret_) Scene::Destroy(Ref<SceneObject>(&caret_->gameObject()));
}

bool InputField::PressedOutside() const {
    std::vector<Vector2> presses;
    // The raw mouse is read because the touches are gathered separately below; the simulated mouse
    // would report the first finger twice.
    if (Input::RawMouseButtonDown(0)) presses.push_back(Input::RawMousePosition());
    for (const Touch& t : Input::touches())
        if (t.phase == TouchPhase::Began) presses.push_back(t.position);
    for (Vector2 p : presses) {
        RaycastResult hit = EventSystem::RaycastFirst(p);
        SceneObject* o = hit.gameObject.Get();
        // A press that hits nothing counts as outside, and one outside press among several fingers
        // is enough.
        if (!o || !o->IsChildOf(gameObject())) return true;
    }
    return false;
}

void InputField::Update() {
    if (!isFocused()) return;
    // Checked before the text events, so text arriving in the same frame as an outside press is
    // not added.
    if (PressedOutside()) {
        DeactivateInputField();
        return;
    }
    // What was typed before the tap that focused it is not the field's.
    if (Time::frameCount() == focusFrame_) return;
    for (const TextInputEvent& e : Input::textEvents()) {
        // An event can end the focus, as Submit does. With "ab", Submit and "c" in one frame, "c"
        // is not added.
        if (!isFocused()) break;
        ProcessEvent(e);
    }
}

void InputField::LateUpdate() {
    if (!caret_) return;
    const bool show = caretVisible();
    if (caret_->enabled() != show) caret_->SetEnabled(show);
    if (show) {
        const Rect r = caretRect();
        RectTransform* rt = caret_->rectTransform();
        Text* t = textComponent();
        const Rect tr = t && t->rectTransform() ? t->rectTransform()->rect() : Rect{};
        rt->SetSizeDelta({r.width, r.height});
        // caretRect is in the Text's local coordinates, while the caret is placed relative to the
        // middle of the Text's rect, so that centre is subtracted.
        rt->SetAnchoredPosition(r.center() - tr.center());
        caret_->SetColor(caretColor_);
    }
    // Repeated while focused so that the reported rectangle follows a field that moves or scrolls.
    if (isFocused()) Input::SetTextInputActive(true, ScreenRect());
}

bool InputField::caretVisible() const {
    if (!isFocused()) return false;
    // A rate of 0 or less gives a steady caret and avoids the division below. Otherwise the caret
    // shows for the first half of each period: at a rate of 2 the period is 0.5 s, with 0.25 s on
    // and 0.25 s off. Unscaled time keeps it blinking when game time is paused.
    if (caretBlinkRate_ <= 0) return true;
    const float period = 1.0f / caretBlinkRate_;
    const float t = std::fmod(std::max(Time::unscaledTime() - blinkStart_, 0.0f), period);
    return t < period * 0.5f;
}

float InputField::MeasureWidth(std::string_view s) const {
    Text* t = textComponent();
    if (!t || s.empty()) return 0;
    std::shared_ptr<Font> font = t->font();
    if (!font) return 0;
    const int size = t->fontSize();
    float w = 0;
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = 0xFFFD;
        std::size_t n = Utf8::SequenceAt(s, i, &cp);
        // A byte that starts no valid sequence still advances by one, so the loop ends on
        // malformed text.
        i += n == 0 ? 1 : n;
        // A tab is measured as four spaces. Kerning is added from the second character on, as prev
        // is 0 before that.
        w += cp == '\t' ? font->GetGlyph(' ', size).advance * 4.0f : font->GetGlyph(cp, size).advance;
        if (prev) w += font->Kerning(prev, cp, size);
        prev = cp;
    }
    return w;
}

Rect InputField::caretRect() const {
    Text* t = textComponent();
    if (!t || !t->rectTransform()) return {};
    const Rect rect = t->rectTransform()->rect();
    const std::string shown = text_ + composition_;
    const std::string beforeCaret = text_ + composition_.substr(0, Utf8::PrefixBytes(composition_, compositionCursor_));
    const float total = MeasureWidth(shown);
    const int a = static_cast<int>(t->alignment());
    // The alignment number is read as a 3 by 3 grid: the remainder gives the column, the quotient
    // the row. A value of 5 gives 1.0 across (right) and 0.5 down (middle).
    const float hAlign = static_cast<float>(a % 3) * 0.5f, vAlign = static_cast<float>(a / 3) * 0.5f;
    // Also holds for text wider than the rect: 500 units of text aligned right in 448 start 52
    // left of xMin, so a caret after all of it lands on xMax.
    const float x = rect.xMin() + (rect.width - total) * hAlign + MeasureWidth(beforeCaret);
    std::shared_ptr<Font> font = t->font();
    const float lineHeight = font ? font->Line(t->fontSize()).lineHeight : static_cast<float>(t->fontSize());
    const float top = rect.yMax() - (rect.height - lineHeight) * vAlign;
    return {x - caretWidth_ * 0.5f, top - lineHeight, caretWidth_, lineHeight};
}

Image* InputField::caret() const { return caret_.Get(); }

Rect InputField::ScreenRect() const {
    RectTransform* rt = gameObject().rectTransform();
    if (!rt) return {};
    Canvas* canvas = GetComponentInParent<Canvas>().Get();
    if (canvas) canvas = canvas->rootCanvas();
    const Camera* camera = canvas ? canvas->eventCamera() : nullptr;
    const auto corners = rt->WorldCorners();
    Vector2 lo = RectTransformUtility::WorldToScreenPoint(camera, corners[0]);
    Vector2 hi = RectTransformUtility::WorldToScreenPoint(camera, corners[2]);
    // Corners 0 and 2 are opposite each other; taking minimum and absolute difference keeps the
    // size non-negative whichever way they project.
    return {std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::abs(hi.x - lo.x), std::abs(hi.y - lo.y)};
}

// Brings the Text, placeholder and caret in line with the field's state. It can be called at any
// time and repeatedly, since values are compared before being set and a destroyed field is
// skipped.
void InputField::Refresh() {
    if (IsDestroyed()) return;
    Text* t = textComponent();
    if (t) {
        // One line, shown as typed.
        if (t->supportRichText()) t->SetSupportRichText(false);
        if (t->horizontalOverflow() != HorizontalWrapMode::Overflow) t->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
        const std::string shown = text_ + composition_;
        if (t->text() != shown) t->SetText(shown);
        // A text wider than the field keeps its end (and the caret) in view: it is aligned to
        // the right while it does not fit, and goes back to its own alignment when it does.
        const RectTransform* rt = t->rectTransform();
        const bool overflows = rt && MeasureWidth(shown) > rt->rect().width;
        if (overflows && !alignedRight_) {
            // Saved just on the change to overflowing; saving again while aligned right would
            // replace the field's own alignment with the temporary one.
            ownAlignment_ = t->alignment();
            alignedRight_ = true;
            // Keeps the row and moves to the right column: 3 becomes 3 / 3 * 3 + 2 = 5, and 7
            // becomes 8.
            t->SetAlignment(static_cast<TextAnchor>(static_cast<int>(ownAlignment_) / 3 * 3 + 2));
        } else if (!overflows && alignedRight_) {
            alignedRight_ = false;
            t->SetAlignment(ownAlignment_);
        }
    }
    if (Graphic* p = placeholder()) {
        // Unfinished composition hides the placeholder too, since both would be drawn in the same
        // place.
        const bool show = text_.empty() && composition_.empty();
        if (p->enabled() != show) p->SetEnabled(show);
    }
    // The caret is made on the first focus that has a Text to hold it, then kept and merely shown
    // or hidden.
    if (isFocused() && !caret_ && t) {
        Ref<SceneObject> o = gameObject().scene().CreateUIObject("Caret", Ref<SceneObject>(&t->gameObject()));
        caret_ = o->AddComponent<Image>();
        caret_->SetRaycastTarget(false);
        caret_->SetColor(caretColor_);
    }
    if (caret_) {
        // Without the focus caretVisible is false, so the refresh in Blur hides the caret at once.
        const bool show = caretVisible();
        if (caret_->enabled() != show) caret_->SetEnabled(show);
    }
}

}  // namespace engine
