/*
 * Publishes the engine's UI, input and transform API to Lua under the Engine.* names. The free
 * functions in the unnamed namespace give engine calls a shape the binder can take: one function
 * for each script overload, Ref handles in place of plain pointers, and returned values in place
 * of output parameters. BindUI then ties those functions and the engine's own members to script
 * names, after RegisterComponentKinds has made the component classes known by name. Nothing here
 * keeps state of its own, so reads go straight through to the engine. Calls that inject input or
 * pointer events first pass through Refused, which can drop them with a warning.
 */
#include "engine/ui/Bindings.h"

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/script/Class.h"
#include "engine/script/Enum.h"
#include "engine/script/LuaDelegate.h"
#include "engine/scene/BindingsRef.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/StandaloneInputModule.h"
#include "engine/ui/Text.h"

namespace engine::ui {

namespace {

using script::Class;
using script::Enum;
using script::InRange;

// ---- value types ----
Vector2 V2Add(const Vector2& a, const Vector2& b) { return a + b; }
// Takes both operands by const reference and returns a new value, so a:Sub(b) leaves a and b as
// they were. Add and Mul work the same way.
Vector2 V2Sub(const Vector2& a, const Vector2& b) { return a - b; }
// The number is the argument and the vector the receiver, so a script writes v:Mul(2); no form
// with the number first is bound.
Vector2 V2Mul(const Vector2& a, float k) { return a * k; }
// What counts as equal is settled by Vector2's operator==, not here. Scripts reach it as the
// Equals method.
bool V2Eq(const Vector2& a, const Vector2& b) { return a == b; }
bool ColorEq(const Color& a, const Color& b) { return a == b; }
// The edges and the centre are function calls on Rect rather than fields, so they are wrapped and
// bound read-only. A script changes a rectangle by writing x, y, width or height.
float RectXMin(const Rect& r) { return r.xMin(); }
float RectYMin(const Rect& r) { return r.yMin(); }
float RectXMax(const Rect& r) { return r.xMax(); }
float RectYMax(const Rect& r) { return r.yMax(); }
Vector2 RectCenter(const Rect& r) { return r.center(); }
bool RectContains(const Rect& r, const Vector2& p) { return r.Contains(p); }

// ---- transforms ----
Ref<Transform> TFind(Transform& t, const std::string& path) { return t.Find(path); }
// A default argument is not part of a function's address, so each argument count needs its own
// function. This one supplies the missing flag: t:SetParent(p) does the same as t:SetParent(p,
// true).
void TSetParent1(Transform& t, const Ref<Transform>& p) { t.SetParent(p, true); }
void TSetParent2(Transform& t, const Ref<Transform>& p, bool stays) { t.SetParent(p, stays); }
void TFirst(Transform& t) { t.SetAsFirstSibling(); }
void TLast(Transform& t) { t.SetAsLastSibling(); }
int TGetSibling(Transform& t) { return t.GetSiblingIndex(); }
// The index goes on to the transform exactly as the script gave it, with no range check at this
// level.
void TSetSibling(Transform& t, int i) { t.SetSiblingIndex(i); }
Vector3 TTransformPoint(Transform& t, const Vector3& p) { return t.TransformPoint(p); }
Vector3 TInverseTransformPoint(Transform& t, const Vector3& p) { return t.InverseTransformPoint(p); }

std::vector<Vector3> WorldCorners(RectTransform& rt) {
    // The corners are kept in a local so that begin and end belong to the same object; calling
    // WorldCorners twice inside the braces could pair iterators of two separate results.
    auto c = rt.WorldCorners();
    // The braces pick the vector's iterator-range constructor and copy the corners in their order,
    // which gives the script a list of its own.
    return {c.begin(), c.end()};
}
Rect RtRect(RectTransform& rt) { return rt.rect(); }
void RtSizeWith(RectTransform& rt, RectTransform::Axis axis, float size) { rt.SetSizeWithCurrentAnchors(axis, size); }

// ---- screen and input ----
int ScreenWidth() { return Screen::width(); }
// These wrappers ask Screen again on every read and cache nothing, so a script that reads the size
// after SetResolution gets what Screen reports at that moment.
int ScreenHeight() { return Screen::height(); }
float ScreenDpi() { return Screen::dpi(); }
Rect ScreenSafeArea() { return Screen::safeArea(); }
void ScreenSetResolution(int w, int h) { Screen::SetResolution(w, h); }
void ScreenSetDpi(float d) { Screen::SetDpi(d); }
void ScreenSetSafeArea(const Rect& r) { Screen::SetSafeArea(r); }

// Input::GetKey is overloaded, so the name and the code forms each get a function of their own,
// and both are bound as "GetKey". The explicit string_view selects the overload that takes a name.
bool KeyByName(const std::string& n) { return Input::GetKey(std::string_view(n)); }
bool KeyDownByName(const std::string& n) { return Input::GetKeyDown(std::string_view(n)); }
bool KeyUpByName(const std::string& n) { return Input::GetKeyUp(std::string_view(n)); }
// The counterpart for a value of Engine.KeyCode. Here the parameter's type alone selects the
// overload.
bool KeyByCode(KeyCode k) { return Input::GetKey(k); }
bool KeyDownByCode(KeyCode k) { return Input::GetKeyDown(k); }
bool KeyUpByCode(KeyCode k) { return Input::GetKeyUp(k); }
// The button number is handed on unchecked, as it is for the down and up forms below.
bool MouseButton(int b) { return Input::GetMouseButton(b); }
bool MouseButtonDown(int b) { return Input::GetMouseButtonDown(b); }
bool MouseButtonUp(int b) { return Input::GetMouseButtonUp(b); }
Vector3 MousePosition() { return Input::mousePosition(); }
Vector2 MouseScroll() { return Input::mouseScrollDelta(); }
bool MousePresent() { return Input::mousePresent(); }
int TouchCount() { return Input::touchCount(); }
Touch GetTouch(int i) { return Input::GetTouch(i); }
// Returned by value: the script gets the touches as they stand at the call, and changing that list
// does not change Input's own.
std::vector<Touch> Touches() { return Input::touches(); }
// Bound twice in BindUI, as GetAxis and as GetAxisRaw, so both names give a script the same
// number. A change here changes both.
float GetAxis(const std::string& n) { return Input::GetAxis(n); }
bool AnyKey() { return Input::anyKey(); }
bool AnyKeyDown() { return Input::anyKeyDown(); }
bool SimulateMouse() { return Input::simulateMouseWithTouches(); }
// With SimulateMouse above it forms one readable and writable property, so the two must keep
// agreeing on the type.
void SetSimulateMouse(bool on) { Input::SetSimulateMouseWithTouches(on); }
// Scripts' injection is dropped while a modal question for a person refuses it.
bool Refused(const char* what) {
    // The flag is tested before the message is built, so a permitted call costs no string work. A
    // true result means "drop the call": the script gets a logged warning rather than an error and
    // carries on. With what = "Input.Tap" the line begins "Engine.Input.Tap: input from scripts is
    // refused".
    if (!Input::scriptInjectionRefused()) return false;
    Log::Warning(std::string("Engine.") + what + ": input from scripts is refused while the parental gate is open");
    return true;
}
void InjectKeyName(const std::string& n, bool down) {
    // The name is looked up only once the guard has let the call through, so while injection is
    // refused KeyFromName does not run and the warning is all that happens, whatever the name.
    if (!Refused("Input.InjectKey")) Input::InjectKey(Input::KeyFromName(n), down);
}
void InjectKeyCode(KeyCode k, bool down) {
    // Passes the same label to Refused as the form by name, because the script knows both as
    // Input.InjectKey; the warning uses the script's name for the call, not the C++ one.
    if (!Refused("Input.InjectKey")) Input::InjectKey(k, down);
}
// Unlike InjectKey there is no down flag: a script asks for a press in one call, where InjectKey
// takes the two states in separate calls.
void PressKeyName(const std::string& n) {
    if (!Refused("Input.PressKey")) Input::PressKey(Input::KeyFromName(n));
}
void PressKeyCode(KeyCode k) {
    if (!Refused("Input.PressKey")) Input::PressKey(k);
}
// Only the guard is applied here; the button number reaches Input as the script gave it.
void InjectMouseButton(int b, bool down) {
    if (!Refused("Input.InjectMouseButton")) Input::InjectMouseButton(b, down);
}
// Scripts pass two plain numbers, which are joined into a point here. The values are not scaled,
// flipped or clamped on the way, and this holds for the scroll, touch, tap and drag wrappers too.
void InjectMouseMove(float x, float y) {
    if (!Refused("Input.InjectMouseMove")) Input::InjectMouseMove({x, y});
}
void InjectScroll(float x, float y) {
    if (!Refused("Input.InjectScroll")) Input::InjectScroll({x, y});
}
// One call carries one phase for one finger id. A script that builds a gesture from it sends the
// phases itself, in order and under the same id.
void InjectTouch(int id, TouchPhase phase, float x, float y) {
    if (!Refused("Input.InjectTouch")) Input::InjectTouch(id, phase, {x, y});
}
// The digit in the name is the number of script arguments. Leaving the id out lets the default
// argument of Input::Tap apply, so that default stays in one place instead of being repeated here.
void Tap2(float x, float y) {
    if (!Refused("Input.Tap")) Input::Tap({x, y});
}
// The id comes last for the script as well, so Tap(10, 20) and Tap(10, 20, 3) differ only in which
// pointer id Input receives.
void Tap3(float x, float y, int id) {
    if (!Refused("Input.Tap")) Input::Tap({x, y}, id);
}
// Four of the numbers are paired into a start and an end point: Drag(0, 0, 100, 0, 10) becomes a
// drag from {0, 0} to {100, 0} with a frame count of 10. The id is left to the default of
// Input::Drag.
void Drag5(float x0, float y0, float x1, float y1, int frames) {
    if (!Refused("Input.Drag")) Input::Drag({x0, y0}, {x1, y1}, frames);
}
void Drag6(float x0, float y0, float x1, float y1, int frames, int id) {
    if (!Refused("Input.Drag")) Input::Drag({x0, y0}, {x1, y1}, frames, id);
}
// Cast to int to give scripts a plain number. Reading the count is not guarded by Refused, so a
// script can go on polling it while its injections are being dropped.
int PendingInput() { return static_cast<int>(Input::pendingEvents()); }
void InjectText(const std::string& t) {
    if (!Refused("Input.InjectText")) Input::InjectText(t);
}
// As with Tap, the short form leaves the cursor to the default argument of
// Input::InjectComposition, and the form below passes the script's own.
void InjectComposition1(const std::string& t) {
    if (!Refused("Input.InjectComposition")) Input::InjectComposition(t);
}
void InjectComposition2(const std::string& t, int cursor) {
    if (!Refused("Input.InjectComposition")) Input::InjectComposition(t, cursor);
}
// "backspace" or "return"/"enter" (submit), as a text field takes them.
void InjectTextKey(const std::string& key) {
    // The refusal comes before the key is looked at, so while input is refused even an unknown key
    // gives just the warning. Otherwise the match is exact and case-sensitive: "return" and
    // "enter" both submit, while "Return" reaches the last branch and throws ArgumentError.
    if (Refused("Input.InjectTextKey")) return;
    if (key == "backspace") Input::InjectTextBackspace();
    else if (key == "return" || key == "enter") Input::InjectTextSubmit();
    else throw ArgumentError("Engine.Input.InjectTextKey: \"" + key + "\" is not \"backspace\", \"return\" or \"enter\"");
}
std::string InputString() { return Input::inputString(); }
std::string CompositionString() { return Input::compositionString(); }
bool TextInputActive() { return Input::textInputActive(); }

// ---- input field ----
Ref<InputField> FieldOf(const Ref<Transform>& t) {
    // Must come first, since the lines below read through the handle. An absent transform is the
    // caller's mistake and is reported as an error, not answered with an absent field.
    if (!t) throw ArgumentError("Engine.InputField.Get: the transform is absent");
    // Looks for a field on the object and adds one if there is none, so this "get" can change the
    // scene. The first call on a bare object adds the component; a second call finds that one and
    // returns it, so repeated calls do not pile up fields.
    Ref<InputField> f = t->gameObject().GetComponent<InputField>();
    return f ? f : t->gameObject().AddComponent<InputField>();
}
// The three Create forms differ only in how many arguments they pass on, so InputField::Create
// keeps charge of its defaults. Each checks the parent itself, because the next line dereferences
// it.
Ref<InputField> FieldCreate1(const Ref<Transform>& parent) {
    if (!parent) throw ArgumentError("Engine.InputField.Create: the parent is absent");
    // Scripts pass a transform while Create wants a scene object, so a handle is made to the
    // object that owns the transform.
    return InputField::Create(Ref<SceneObject>(&parent->gameObject()));
}
Ref<InputField> FieldCreate2(const Ref<Transform>& parent, const std::string& placeholder) {
    if (!parent) throw ArgumentError("Engine.InputField.Create: the parent is absent");
    return InputField::Create(Ref<SceneObject>(&parent->gameObject()), placeholder);
}
// The font is passed on as the shared pointer the script holds and is not checked here; only the
// parent is.
Ref<InputField> FieldCreate3(const Ref<Transform>& parent, const std::string& placeholder, const std::shared_ptr<Font>& font) {
    if (!parent) throw ArgumentError("Engine.InputField.Create: the parent is absent");
    return InputField::Create(Ref<SceneObject>(&parent->gameObject()), placeholder, font);
}
// The engine hands out a plain pointer and scripts work with Ref handles, so the result is
// wrapped. The other wrappers that return components follow the same pattern.
Ref<InputField> FocusedField() { return Ref<InputField>(InputField::focused()); }
std::string FieldText(InputField& f) { return f.text(); }
// Serves as the setter behind the text property. A property has a single setter, so the variant
// that goes through SetTextWithoutNotify is bound as a method of its own.
void SetFieldText(InputField& f, const std::string& t) { f.SetText(t); }
void SetFieldTextQuiet(InputField& f, const std::string& t) { f.SetTextWithoutNotify(t); }
Ref<Text> FieldTextComponent(InputField& f) { return Ref<Text>(f.textComponent()); }
// Get() unwraps the handle into the plain pointer that the field's setter takes. Nothing checks
// here whether the handle is absent.
void SetFieldTextComponent(InputField& f, const Ref<Text>& t) { f.SetTextComponent(t.Get()); }
Ref<Graphic> FieldPlaceholder(InputField& f) { return Ref<Graphic>(f.placeholder()); }
// Takes the base type Graphic, not Text, so an image can serve as a placeholder as well as a text.
void SetFieldPlaceholder(InputField& f, const Ref<Graphic>& g) { f.SetPlaceholder(g.Get()); }
std::string FieldComposition(InputField& f) { return f.compositionString(); }
// Returns a reference to the field's own event, not a copy: a listener added to a copy would never
// hear from the field. The submit and end-edit events, and the button's click event further down,
// are returned by reference for the same reason.
InputFieldEvent& FieldOnValueChanged(InputField& f) { return f.onValueChanged(); }
InputFieldEvent& FieldOnSubmit(InputField& f) { return f.onSubmit(); }
InputFieldEvent& FieldOnEndEdit(InputField& f) { return f.onEndEdit(); }
// Acts on the event alone. A script can therefore call the listeners with any text, and the
// field's own text is not consulted or set here.
void FieldEventInvoke(InputFieldEvent& e, const std::string& t) { e.Invoke(t); }

// ---- components ----
Ref<Camera> CameraMain() { return Ref<Camera>(Camera::main()); }
Ref<Camera> CanvasCamera(Canvas& c) { return Ref<Camera>(c.worldCamera()); }
// The pair to CanvasCamera: the canvas works with plain camera pointers and scripts with handles,
// so the getter wraps and the setter unwraps.
void SetCanvasCamera(Canvas& c, const Ref<Camera>& cam) { c.SetWorldCamera(cam.Get()); }
Ref<Canvas> RootCanvas(Canvas& c) { return Ref<Canvas>(c.rootCanvas()); }
// Folds the utility's success flag and output parameter into one result. The optional is empty
// when the transform is absent or the utility reports no point, and a script should test for that
// before using the result.
std::optional<Vector2> ScreenToLocal(const Ref<RectTransform>& rt, const Vector2& p, const Ref<Camera>& cam) {
    Vector2 local;
    // The test for an absent transform stands on the left of ||, so *rt is evaluated only when
    // there is something to dereference. The point is returned only after the utility has reported
    // success.
    if (!rt || !RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, p, cam.Get(), local)) return std::nullopt;
    return local;
}
// An absent transform contains no point, so the answer is false and not an error. The && also
// keeps *rt from being evaluated in that case.
bool RectContainsScreen(const Ref<RectTransform>& rt, const Vector2& p, const Ref<Camera>& cam) {
    return rt && RectTransformUtility::RectangleContainsScreenPoint(*rt, p, cam.Get());
}
// The camera is not checked: the utility gets whatever Get() gives and decides itself what an
// absent camera means.
Vector2 WorldToScreen(const Ref<Camera>& cam, const Vector3& w) { return RectTransformUtility::WorldToScreenPoint(cam.Get(), w); }
void ForceUpdateCanvases() { Canvas::ForceUpdateCanvases(); }
Ref<Canvas> GraphicCanvas(Graphic& g) { return Ref<Canvas>(g.canvas()); }
Ref<RectTransform> GraphicRect(Graphic& g) { return Ref<RectTransform>(g.rectTransform()); }
Ref<Graphic> ButtonTarget(Button& b) { return Ref<Graphic>(b.targetGraphic()); }
// Accepts any Graphic, so the target can be an image, a raw image or a text.
void SetButtonTarget(Button& b, const Ref<Graphic>& g) { b.SetTargetGraphic(g.Get()); }
ButtonClickedEvent& ButtonOnClick(Button& b) { return b.onClick(); }
// Fonts and sprites travel as shared pointers, so whoever holds one shares its ownership and keeps
// it alive. Components travel as Ref handles instead.
std::shared_ptr<Font> TextFont(Text& t) { return t.font(); }
std::shared_ptr<Font> FontFind(const std::string& n) { return Font::Find(n); }
std::shared_ptr<Font> FontFallback() { return Font::Fallback(); }
std::string FontName(Font& f) { return f.name(); }
std::shared_ptr<Sprite> SpriteFromTexture(const std::shared_ptr<Texture2D>& t) { return Sprite::FromTexture(t); }
// Create without a border. The script picks between the two forms by giving four arguments or
// five.
std::shared_ptr<Sprite> SpriteCreate(const std::shared_ptr<Texture2D>& t, const Rect& r, const Vector2& pivot, float ppu) {
    return Sprite::Create(t, r, pivot, ppu);
}
// Same as above with the border as a fifth argument; both are bound under the one name "Create".
std::shared_ptr<Sprite> SpriteCreateBorder(const std::shared_ptr<Texture2D>& t, const Rect& r, const Vector2& pivot, float ppu,
                                           const Vector4& border) {
    return Sprite::Create(t, r, pivot, ppu, border);
}

Ref<EventSystem> CurrentEventSystem() { return Ref<EventSystem>(EventSystem::current()); }
// Asks without a pointer id, which leaves the choice of pointer to the event system. The form
// below asks about one given id.
bool OverObject0(EventSystem& e) { return e.IsPointerOverGameObject(); }
bool OverObject1(EventSystem& e, int id) { return e.IsPointerOverGameObject(id); }
// These three calls go directly to the event system and not through Input, so they need the guard
// themselves. Without it a script could still press things on screen while Input refuses its
// injections.
void PointerDown(EventSystem& e, int id, float x, float y) {
    if (!Refused("EventSystem.PointerDown")) e.PointerDown(id, {x, y});
}
void PointerMove(EventSystem& e, int id, float x, float y) {
    if (!Refused("EventSystem.PointerMove")) e.PointerMove(id, {x, y});
}
void PointerUp(EventSystem& e, int id, float x, float y) {
    if (!Refused("EventSystem.PointerUp")) e.PointerUp(id, {x, y});
}
// Only the object of the first hit is returned; its depth, sorting and position are dropped. This
// is a query that sends no event, so Refused is not consulted.
Ref<SceneObject> RaycastObjectAt(float x, float y) { return EventSystem::RaycastFirst({x, y}).gameObject; }
// Reduces each hit to its object and keeps the order RaycastAllAt gave. Nothing is filtered, so
// the list has exactly one entry per hit and is empty when there are none.
std::vector<Ref<SceneObject>> RaycastAllAt(float x, float y) {
    std::vector<RaycastResult> hits;
    EventSystem::RaycastAllAt({x, y}, hits);
    std::vector<Ref<SceneObject>> out;
    for (auto& h : hits) out.push_back(h.gameObject);
    return out;
}
// A getter without a setter: a script can read which object was hit but cannot replace it.
Ref<SceneObject> RaycastObject(RaycastResult& r) { return r.gameObject; }
void SetTextAlignment(Text& t, TextAnchor a) {
    // An enum value coming from a script may be any number, so it passes through InRange with the
    // first and last anchor as bounds. If an anchor is added beyond either end, these bounds must
    // move with it.
    t.SetAlignment(InRange(a, TextAnchor::UpperLeft, TextAnchor::LowerRight, "Engine.TextAnchor"));
}
// The same check for the font style, from Normal up to BoldAndItalic. It relies on those two being
// the lowest and the highest value.
void SetTextStyle(Text& t, FontStyle s) { t.SetFontStyle(InRange(s, FontStyle::Normal, FontStyle::BoldAndItalic, "Engine.FontStyle")); }

// Engine.PointerEventData([position [, pointerId [, button]]]): event data a script makes to
// call the triggers' entry points with. The pointer starts where it was pressed.
std::shared_ptr<PointerEventData> NewPointerData3(const Vector2& position, int pointerId, PointerEventData::InputButton button) {
    // The forms with one and two arguments end up here too, so the way position and press position
    // are set together lives in one place.
    auto d = std::make_shared<PointerEventData>();
    d->position = position;
    // Both points start out equal: with position (40, 60) the press position is also (40, 60), so
    // the pointer has not yet moved from its press. A script that wants a drag changes one of them
    // afterwards.
    d->pressPosition = position;
    d->pointerId = pointerId;
    // Left and Middle serve as the lowest and highest bounds, so Right is accepted only as long as
    // its value lies between them.
    d->button = InRange(button, PointerEventData::InputButton::Left, PointerEventData::InputButton::Middle,
                        "Engine.PointerEventData.InputButton");
    return d;
}
// Does not go through NewPointerData3: every field keeps the default that PointerEventData gives
// it, and neither the id nor the button is set here.
std::shared_ptr<PointerEventData> NewPointerData0() { return std::make_shared<PointerEventData>(); }
// With only a position given, the event stands for the left mouse button, in the pointer id as
// well as in the button field.
std::shared_ptr<PointerEventData> NewPointerData1(const Vector2& position) {
    return NewPointerData3(position, PointerEventData::kMouseLeft, PointerEventData::InputButton::Left);
}
// Here the id is the script's, while the button still falls back to Left.
std::shared_ptr<PointerEventData> NewPointerData2(const Vector2& position, int pointerId) {
    return NewPointerData3(position, pointerId, PointerEventData::InputButton::Left);
}

}  // namespace

// The UI's component kinds, by class (go:GetComponent("Image"), SceneObjectUtil.AddComponent,
// templates).
void RegisterComponentKinds() {
    using engine::ComponentKinds;
    // The names given here are the same as those of the classes bound in BindUI. Keep the two in
    // step when renaming a component, or scripts would know one type by two different names.
    ComponentKinds::Register<Canvas>("Engine.Canvas");
    ComponentKinds::Register<CanvasScaler>("Engine.CanvasScaler");
    ComponentKinds::Register<CanvasGroup>("Engine.CanvasGroup");
    ComponentKinds::Register<RectMask2D>("Engine.RectMask2D");
    ComponentKinds::Register<GraphicRaycaster>("Engine.GraphicRaycaster");
    // The one kind registered with FindOnly. Graphic is the common base of Image, RawImage and
    // Text, so it serves to look for whichever of them an object has, not to add a component of
    // its own.
    ComponentKinds::Register<Graphic>("Engine.Graphic", ComponentKinds::FindOnly);
    ComponentKinds::Register<Image>("Engine.Image");
    ComponentKinds::Register<RawImage>("Engine.RawImage");
    ComponentKinds::Register<Text>("Engine.Text");
    ComponentKinds::Register<Button>("Engine.Button");
    ComponentKinds::Register<InputField>("Engine.InputField");
    ComponentKinds::Register<Camera>("Engine.Camera");
    ComponentKinds::Register<EventSystem>("Engine.EventSystem");
    ComponentKinds::Register<StandaloneInputModule>("Engine.StandaloneInputModule");
}

// Registers the component kinds, then binds the types one after another. Where a class names a
// base that is also bound here, the base comes first: Transform before RectTransform, and Graphic
// before Image, RawImage and Text. The enums likewise stand ahead of the classes whose properties
// use them.
void BindUI(script::LuaState& lua) {
    RegisterComponentKinds();
    // Binding a field by its member pointer makes it both readable and writable. Arithmetic is
    // offered as named methods, so scripts write a:Add(b) and not a + b.
    Class<Vector2>(lua, "Engine.Vector2")
        .Ctor<>()
        .Ctor<float, float>()
        .Property<&Vector2::x>("x")
        .Property<&Vector2::y>("y")
        .Method<&V2Add>("Add")
        .Method<&V2Sub>("Sub")
        .Method<&V2Mul>("Mul")
        .Method<&V2Eq>("Equals");
    // Plain storage of four numbers with no arithmetic bound. Sprite.Create takes one as its
    // border.
    Class<Vector4>(lua, "Engine.Vector4")
        .Ctor<>()
        .Ctor<float, float, float, float>()
        .Property<&Vector4::x>("x")
        .Property<&Vector4::y>("y")
        .Property<&Vector4::z>("z")
        .Property<&Vector4::w>("w");
    // The form with three numbers leaves alpha to Color's own constructor; the form with four sets
    // it explicitly.
    Class<Color>(lua, "Engine.Color")
        .Ctor<>()
        .Ctor<float, float, float>()
        .Ctor<float, float, float, float>()
        .Property<&Color::r>("r")
        .Property<&Color::g>("g")
        .Property<&Color::b>("b")
        .Property<&Color::a>("a")
        .Method<&ColorEq>("Equals");
    // Just the position and the size can be written. The edges and the centre go through the
    // wrappers above and have no setter.
    Class<Rect>(lua, "Engine.Rect")
        .Ctor<>()
        .Ctor<float, float, float, float>()
        .Property<&Rect::x>("x")
        .Property<&Rect::y>("y")
        .Property<&Rect::width>("width")
        .Property<&Rect::height>("height")
        .ReadOnly<&RectXMin>("xMin")
        .ReadOnly<&RectYMin>("yMin")
        .ReadOnly<&RectXMax>("xMax")
        .ReadOnly<&RectYMax>("yMax")
        .ReadOnly<&RectCenter>("center")
        .Method<&RectContains>("Contains");

    // Transform's hierarchy.
    Class<Transform>(lua, "Engine.Transform")
        .Method<&TFind>("Find")
        .Method<&TSetParent1>("SetParent")
        .Method<&TSetParent2>("SetParent")
        .Method<&TFirst>("SetAsFirstSibling")
        .Method<&TLast>("SetAsLastSibling")
        .Method<&TGetSibling>("GetSiblingIndex")
        .Method<&TSetSibling>("SetSiblingIndex")
        .Method<&TTransformPoint>("TransformPoint")
        .Method<&TInverseTransformPoint>("InverseTransformPoint");
    // The value chosen here says which dimension SetSizeWithCurrentAnchors changes.
    Enum<RectTransform::Axis>(lua, "Engine.RectTransform.Axis")
        .Value("Horizontal", RectTransform::Axis::Horizontal)
        .Value("Vertical", RectTransform::Axis::Vertical);
    // Naming Transform as the base lets a RectTransform use the hierarchy methods bound above. The
    // layout values are bound as getter and setter pairs and not as fields, so each write runs the
    // engine's setter. The resulting rect can only be read.
    Class<RectTransform>(lua, "Engine.RectTransform")
        .Base<Transform>()
        .Property<&RectTransform::anchorMin, &RectTransform::SetAnchorMin>("anchorMin")
        .Property<&RectTransform::anchorMax, &RectTransform::SetAnchorMax>("anchorMax")
        .Property<&RectTransform::pivot, &RectTransform::SetPivot>("pivot")
        .Property<&RectTransform::sizeDelta, &RectTransform::SetSizeDelta>("sizeDelta")
        .Property<&RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition>("anchoredPosition")
        .Property<&RectTransform::offsetMin, &RectTransform::SetOffsetMin>("offsetMin")
        .Property<&RectTransform::offsetMax, &RectTransform::SetOffsetMax>("offsetMax")
        .ReadOnly<&RtRect>("rect")
        .Method<&WorldCorners>("GetWorldCorners")
        .Method<&RtSizeWith>("SetSizeWithCurrentAnchors");

    // Bound for its static functions alone, with no constructor. The first returns the local point
    // itself, where the C++ call fills an output parameter and returns a flag.
    Class<RectTransformUtility>(lua, "Engine.RectTransformUtility")
        .StaticMethod<&ScreenToLocal>("ScreenPointToLocalPointInRectangle")
        .StaticMethod<&RectContainsScreen>("RectangleContainsScreenPoint")
        .StaticMethod<&WorldToScreen>("WorldToScreenPoint");

    // The properties have no setters. A script changes them through the Set methods, and width and
    // height change together in a single SetResolution call.
    Class<Screen>(lua, "Engine.Screen")
        .StaticProperty<&ScreenWidth>("width")
        .StaticProperty<&ScreenHeight>("height")
        .StaticProperty<&ScreenDpi>("dpi")
        .StaticProperty<&ScreenSafeArea>("safeArea")
        .StaticMethod<&ScreenSetResolution>("SetResolution")
        .StaticMethod<&ScreenSetDpi>("SetDpi")
        .StaticMethod<&ScreenSetSafeArea>("SetSafeArea");

    {
        // The block keeps k local to this enum. It is held in a variable because the long chain
        // and the three loops below all add values to the same binding.
        Enum<KeyCode> k(lua, "Engine.KeyCode");
        k.Value("None", KeyCode::None).Value("Backspace", KeyCode::Backspace).Value("Tab", KeyCode::Tab)
            .Value("Return", KeyCode::Return).Value("Pause", KeyCode::Pause).Value("Escape", KeyCode::Escape)
            .Value("Space", KeyCode::Space).Value("Delete", KeyCode::Delete).Value("UpArrow", KeyCode::UpArrow)
            .Value("DownArrow", KeyCode::DownArrow).Value("RightArrow", KeyCode::RightArrow).Value("LeftArrow", KeyCode::LeftArrow)
            .Value("Insert", KeyCode::Insert).Value("Home", KeyCode::Home).Value("End", KeyCode::End)
            .Value("PageUp", KeyCode::PageUp).Value("PageDown", KeyCode::PageDown).Value("RightShift", KeyCode::RightShift)
            .Value("LeftShift", KeyCode::LeftShift).Value("RightControl", KeyCode::RightControl)
            .Value("LeftControl", KeyCode::LeftControl).Value("RightAlt", KeyCode::RightAlt).Value("LeftAlt", KeyCode::LeftAlt)
            .Value("Menu", KeyCode::Menu).Value("Mouse0", KeyCode::Mouse0).Value("Mouse1", KeyCode::Mouse1)
            .Value("Mouse2", KeyCode::Mouse2);
        static const char* digits[] = {"Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9"};
        // Derives each code from the first one: i = 3 binds "Alpha3" to Alpha0 + 3. This needs the
        // ten digit codes to be consecutive and the table to be in the same order.
        for (int i = 0; i < 10; ++i) k.Value(digits[i], static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i));
        static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        // The same scheme for letters: i = 2 binds "C" to A + 2. The script names are upper case,
        // and the bound of 26 must match the length of the table.
        for (int i = 0; i < 26; ++i) k.Value(letters[i], static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i));
        static const char* fkeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
        // The function keys run from F1 + 0 to F1 + 11, which is F12. Extending the table means
        // raising the loop bound as well.
        for (int i = 0; i < 12; ++i) k.Value(fkeys[i], static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i));
    }
    // Scripts meet these values in two places: they read them from Touch.phase and pass them to
    // Input.InjectTouch.
    Enum<TouchPhase>(lua, "Engine.TouchPhase")
        .Value("Began", TouchPhase::Began)
        .Value("Moved", TouchPhase::Moved)
        .Value("Stationary", TouchPhase::Stationary)
        .Value("Ended", TouchPhase::Ended)
        .Value("Canceled", TouchPhase::Canceled);
    // The fields can be written, but GetTouch and touches return values, so a script that changes
    // a Touch changes its own copy and not the state of Input.
    Class<Touch>(lua, "Engine.Touch")
        .Property<&Touch::fingerId>("fingerId")
        .Property<&Touch::position>("position")
        .Property<&Touch::rawPosition>("rawPosition")
        .Property<&Touch::deltaPosition>("deltaPosition")
        .Property<&Touch::deltaTime>("deltaTime")
        .Property<&Touch::tapCount>("tapCount")
        .Property<&Touch::phase>("phase");
    // Several names are bound more than once, to wrappers that differ in argument type (GetKey by
    // name or by code) or in argument count (Tap, Drag, InjectComposition). A new overload needs
    // its own wrapper bound under the shared name. Of the properties, only
    // simulateMouseWithTouches has a setter.
    Class<Input>(lua, "Engine.Input")
        .StaticMethod<&KeyByName>("GetKey")
        .StaticMethod<&KeyByCode>("GetKey")
        .StaticMethod<&KeyDownByName>("GetKeyDown")
        .StaticMethod<&KeyDownByCode>("GetKeyDown")
        .StaticMethod<&KeyUpByName>("GetKeyUp")
        .StaticMethod<&KeyUpByCode>("GetKeyUp")
        .StaticMethod<&MouseButton>("GetMouseButton")
        .StaticMethod<&MouseButtonDown>("GetMouseButtonDown")
        .StaticMethod<&MouseButtonUp>("GetMouseButtonUp")
        .StaticProperty<&MousePosition>("mousePosition")
        .StaticProperty<&MouseScroll>("mouseScrollDelta")
        .StaticProperty<&MousePresent>("mousePresent")
        .StaticProperty<&TouchCount>("touchCount")
        .StaticProperty<&Touches>("touches")
        .StaticMethod<&GetTouch>("GetTouch")
        .StaticMethod<&GetAxis>("GetAxis")
        .StaticMethod<&GetAxis>("GetAxisRaw")
        .StaticProperty<&AnyKey>("anyKey")
        .StaticProperty<&AnyKeyDown>("anyKeyDown")
        .StaticProperty<&SimulateMouse, &SetSimulateMouse>("simulateMouseWithTouches")
        .StaticMethod<&InjectKeyName>("InjectKey")
        .StaticMethod<&InjectKeyCode>("InjectKey")
        .StaticMethod<&PressKeyName>("PressKey")
        .StaticMethod<&PressKeyCode>("PressKey")
        .StaticMethod<&InjectMouseButton>("InjectMouseButton")
        .StaticMethod<&InjectMouseMove>("InjectMouseMove")
        .StaticMethod<&InjectScroll>("InjectScroll")
        .StaticMethod<&InjectTouch>("InjectTouch")
        .StaticMethod<&Tap2>("Tap")
        .StaticMethod<&Tap3>("Tap")
        .StaticMethod<&Drag5>("Drag")
        .StaticMethod<&Drag6>("Drag")
        .StaticProperty<&PendingInput>("pendingEvents")
        .StaticMethod<&InjectText>("InjectText")
        .StaticMethod<&InjectComposition1>("InjectComposition")
        .StaticMethod<&InjectComposition2>("InjectComposition")
        .StaticMethod<&InjectTextKey>("InjectTextKey")
        .StaticProperty<&InputString>("inputString")
        .StaticProperty<&CompositionString>("compositionString")
        .StaticProperty<&TextInputActive>("textInputActive");

    // The C++ type is nested in Camera, but its script name is not: scripts use
    // Engine.CameraClearFlags, not Engine.Camera.ClearFlags.
    Enum<Camera::ClearFlags>(lua, "Engine.CameraClearFlags")
        .Value("Skybox", Camera::ClearFlags::Skybox)
        .Value("SolidColor", Camera::ClearFlags::SolidColor)
        .Value("Depth", Camera::ClearFlags::Depth)
        .Value("Nothing", Camera::ClearFlags::Nothing);
    // The camera's own settings are readable and writable, while the pixel sizes and the aspect
    // can only be read. The main camera is a static property, so a script reaches it without
    // holding a camera already.
    Class<Camera>(lua, "Engine.Camera")
        .Base<Component>()
        .Property<&Camera::orthographic, &Camera::SetOrthographic>("orthographic")
        .Property<&Camera::orthographicSize, &Camera::SetOrthographicSize>("orthographicSize")
        .Property<&Camera::fieldOfView, &Camera::SetFieldOfView>("fieldOfView")
        .Property<&Camera::nearClipPlane, &Camera::SetNearClipPlane>("nearClipPlane")
        .Property<&Camera::farClipPlane, &Camera::SetFarClipPlane>("farClipPlane")
        .Property<&Camera::depth, &Camera::SetDepth>("depth")
        .Property<&Camera::cullingMask, &Camera::SetCullingMask>("cullingMask")
        .Property<&Camera::clearFlags, &Camera::SetClearFlags>("clearFlags")
        .Property<&Camera::backgroundColor, &Camera::SetBackgroundColor>("backgroundColor")
        .Property<&Camera::rect, &Camera::SetRect>("rect")
        .ReadOnly<&Camera::pixelRect>("pixelRect")
        .ReadOnly<&Camera::pixelWidth>("pixelWidth")
        .ReadOnly<&Camera::pixelHeight>("pixelHeight")
        .ReadOnly<&Camera::aspect>("aspect")
        .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
        .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
        .StaticProperty<&CameraMain>("main");

    // As with the clear flags, the enum nested in Canvas is published directly under Engine.
    Enum<Canvas::RenderMode>(lua, "Engine.RenderMode")
        .Value("ScreenSpaceOverlay", Canvas::RenderMode::ScreenSpaceOverlay)
        .Value("ScreenSpaceCamera", Canvas::RenderMode::ScreenSpaceCamera)
        .Value("WorldSpace", Canvas::RenderMode::WorldSpace);
    // The camera and the root canvas go through wrappers because Canvas deals in plain pointers.
    // The sorting layer is changed by its name; its ID has no setter.
    Class<Canvas>(lua, "Engine.Canvas")
        .Base<Component>()
        .Property<&Canvas::renderMode, &Canvas::SetRenderMode>("renderMode")
        .Property<&CanvasCamera, &SetCanvasCamera>("worldCamera")
        .Property<&Canvas::planeDistance, &Canvas::SetPlaneDistance>("planeDistance")
        .Property<&Canvas::sortingOrder, &Canvas::SetSortingOrder>("sortingOrder")
        .Property<&Canvas::sortingLayerName, &Canvas::SetSortingLayerName>("sortingLayerName")
        .ReadOnly<&Canvas::sortingLayerID>("sortingLayerID")
        .Property<&Canvas::overrideSorting, &Canvas::SetOverrideSorting>("overrideSorting")
        .Property<&Canvas::additionalShaderChannels, &Canvas::SetAdditionalShaderChannels>("additionalShaderChannels")
        .Property<&Canvas::pixelPerfect, &Canvas::SetPixelPerfect>("pixelPerfect")
        .Property<&Canvas::referencePixelsPerUnit, &Canvas::SetReferencePixelsPerUnit>("referencePixelsPerUnit")
        .Property<&Canvas::scaleFactor, &Canvas::SetScaleFactor>("scaleFactor")
        .ReadOnly<&Canvas::isRootCanvas>("isRootCanvas")
        .ReadOnly<&RootCanvas>("rootCanvas")
        .ReadOnly<&Canvas::pixelRect>("pixelRect")
        .StaticMethod<&ForceUpdateCanvases>("ForceUpdateCanvases");

    // This enum and the next keep the C++ nesting in their script names, unlike RenderMode above.
    Enum<CanvasScaler::ScaleMode>(lua, "Engine.CanvasScaler.ScaleMode")
        .Value("ConstantPixelSize", CanvasScaler::ScaleMode::ConstantPixelSize)
        .Value("ScaleWithScreenSize", CanvasScaler::ScaleMode::ScaleWithScreenSize)
        .Value("ConstantPhysicalSize", CanvasScaler::ScaleMode::ConstantPhysicalSize);
    Enum<CanvasScaler::ScreenMatchMode>(lua, "Engine.CanvasScaler.ScreenMatchMode")
        .Value("MatchWidthOrHeight", CanvasScaler::ScreenMatchMode::MatchWidthOrHeight)
        .Value("Expand", CanvasScaler::ScreenMatchMode::Expand)
        .Value("Shrink", CanvasScaler::ScreenMatchMode::Shrink);
    // scaleFactor and referencePixelsPerUnit also exist on Canvas. These are the scaler's own,
    // with separate getters and setters, so check which component a script is writing to.
    Class<CanvasScaler>(lua, "Engine.CanvasScaler")
        .Base<Component>()
        .Property<&CanvasScaler::uiScaleMode, &CanvasScaler::SetUiScaleMode>("uiScaleMode")
        .Property<&CanvasScaler::referenceResolution, &CanvasScaler::SetReferenceResolution>("referenceResolution")
        .Property<&CanvasScaler::screenMatchMode, &CanvasScaler::SetScreenMatchMode>("screenMatchMode")
        .Property<&CanvasScaler::matchWidthOrHeight, &CanvasScaler::SetMatchWidthOrHeight>("matchWidthOrHeight")
        .Property<&CanvasScaler::scaleFactor, &CanvasScaler::SetScaleFactor>("scaleFactor")
        .Property<&CanvasScaler::referencePixelsPerUnit, &CanvasScaler::SetReferencePixelsPerUnit>("referencePixelsPerUnit");

    // Its properties go through setters, so a script's write to alpha runs SetAlpha and does not
    // just store a number.
    Class<CanvasGroup>(lua, "Engine.CanvasGroup")
        .Base<Component>()
        .Property<&CanvasGroup::alpha, &CanvasGroup::SetAlpha>("alpha")
        .Property<&CanvasGroup::interactable, &CanvasGroup::SetInteractable>("interactable")
        .Property<&CanvasGroup::blocksRaycasts, &CanvasGroup::SetBlocksRaycasts>("blocksRaycasts")
        .Property<&CanvasGroup::ignoreParentGroups, &CanvasGroup::SetIgnoreParentGroups>("ignoreParentGroups");
    Class<RectMask2D>(lua, "Engine.RectMask2D")
        .Base<Component>()
        .Property<&RectMask2D::padding, &RectMask2D::SetPadding>("padding");
    Class<GraphicRaycaster>(lua, "Engine.GraphicRaycaster")
        .Base<Component>()
        .Property<&GraphicRaycaster::ignoreReversedGraphics, &GraphicRaycaster::SetIgnoreReversedGraphics>("ignoreReversedGraphics");

    // No constructor is bound, so scripts make sprites through FromTexture or Create. Afterwards
    // only the border can be changed; the texture, rect, pivot and pixelsPerUnit are fixed as far
    // as scripts are concerned.
    Class<Sprite>(lua, "Engine.Sprite")
        .ReadOnly<&Sprite::texture>("texture")
        .ReadOnly<&Sprite::rect>("rect")
        .ReadOnly<&Sprite::pivot>("pivot")
        .ReadOnly<&Sprite::pixelsPerUnit>("pixelsPerUnit")
        .Property<&Sprite::border, &Sprite::SetBorder>("border")
        .StaticMethod<&SpriteFromTexture>("FromTexture")
        .StaticMethod<&SpriteCreate>("Create")
        .StaticMethod<&SpriteCreateBorder>("Create");
    // Normal and BoldAndItalic are also the bounds that SetTextStyle checks against, so a new
    // style has to be considered there too.
    Enum<FontStyle>(lua, "Engine.FontStyle")
        .Value("Normal", FontStyle::Normal)
        .Value("Bold", FontStyle::Bold)
        .Value("Italic", FontStyle::Italic)
        .Value("BoldAndItalic", FontStyle::BoldAndItalic);
    // Scripts cannot construct a font; they get one from Find or from the fallback property. The
    // loaded and error properties let them see how loading went, and atlasLimit is the one value
    // they can set.
    Class<Font>(lua, "Engine.Font")
        .ReadOnly<&FontName>("name")
        .ReadOnly<&Font::loaded>("loaded")
        .ReadOnly<&Font::error>("error")
        .ReadOnly<&Font::fontName>("fontName")
        .Property<&Font::atlasLimit, &Font::SetAtlasLimit>("atlasLimit")
        .StaticMethod<&FontFind>("Find")
        .StaticProperty<&FontFallback>("fallback");

    // What is bound here reaches Image, RawImage and Text through their Base<Graphic>, so shared
    // members belong here and not in each of the three. The canvas and the rect transform come
    // wrapped as handles.
    Class<Graphic>(lua, "Engine.Graphic")
        .Base<Component>()
        .Property<&Graphic::color, &Graphic::SetColor>("color")
        .Property<&Graphic::raycastTarget, &Graphic::SetRaycastTarget>("raycastTarget")
        .ReadOnly<&GraphicCanvas>("canvas")
        .ReadOnly<&GraphicRect>("rectTransform")
        .ReadOnly<&Graphic::depth>("depth")
        .Method<&Graphic::CrossFadeColor>("CrossFadeColor")
        .Method<&Graphic::CrossFadeAlpha>("CrossFadeAlpha")
        .Method<&Graphic::SetVerticesDirty>("SetVerticesDirty")
        .Method<&Graphic::SetMaterialDirty>("SetMaterialDirty");
    Enum<Image::Type>(lua, "Engine.Image.Type")
        .Value("Simple", Image::Type::Simple)
        .Value("Sliced", Image::Type::Sliced)
        .Value("Tiled", Image::Type::Tiled)
        .Value("Filled", Image::Type::Filled);
    // The choices for Image.fillMethod, which is a separate property from Image.type and its
    // Filled value.
    Enum<Image::FillMethod>(lua, "Engine.Image.FillMethod")
        .Value("Horizontal", Image::FillMethod::Horizontal)
        .Value("Vertical", Image::FillMethod::Vertical)
        .Value("Radial90", Image::FillMethod::Radial90)
        .Value("Radial180", Image::FillMethod::Radial180)
        .Value("Radial360", Image::FillMethod::Radial360);
    // The sprite and the override sprite are two independent properties. mainTexture has no
    // setter, so a script changes what an image shows by way of its sprites.
    Class<Image>(lua, "Engine.Image")
        .Base<Graphic>()
        .Property<&Image::sprite, &Image::SetSprite>("sprite")
        .Property<&Image::overrideSprite, &Image::SetOverrideSprite>("overrideSprite")
        .Property<&Image::type, &Image::SetType>("type")
        .Property<&Image::fillMethod, &Image::SetFillMethod>("fillMethod")
        .Property<&Image::fillAmount, &Image::SetFillAmount>("fillAmount")
        .Property<&Image::fillOrigin, &Image::SetFillOrigin>("fillOrigin")
        .Property<&Image::fillClockwise, &Image::SetFillClockwise>("fillClockwise")
        .Property<&Image::fillCenter, &Image::SetFillCenter>("fillCenter")
        .Property<&Image::preserveAspect, &Image::SetPreserveAspect>("preserveAspect")
        .Property<&Image::pixelsPerUnitMultiplier, &Image::SetPixelsPerUnitMultiplier>("pixelsPerUnitMultiplier")
        .ReadOnly<&Image::mainTexture>("mainTexture")
        .Method<&Image::SetNativeSize>("SetNativeSize");
    // In contrast to Image, the texture is set directly with no sprite in between, and uvRect can
    // be written too.
    Class<RawImage>(lua, "Engine.RawImage")
        .Base<Graphic>()
        .Property<&RawImage::texture, &RawImage::SetTexture>("texture")
        .Property<&RawImage::uvRect, &RawImage::SetUvRect>("uvRect")
        .Method<&RawImage::SetNativeSize>("SetNativeSize");
    // Listed row by row from UpperLeft to LowerRight, the two values that SetTextAlignment uses as
    // its bounds.
    Enum<TextAnchor>(lua, "Engine.TextAnchor")
        .Value("UpperLeft", TextAnchor::UpperLeft).Value("UpperCenter", TextAnchor::UpperCenter)
        .Value("UpperRight", TextAnchor::UpperRight).Value("MiddleLeft", TextAnchor::MiddleLeft)
        .Value("MiddleCenter", TextAnchor::MiddleCenter).Value("MiddleRight", TextAnchor::MiddleRight)
        .Value("LowerLeft", TextAnchor::LowerLeft).Value("LowerCenter", TextAnchor::LowerCenter)
        .Value("LowerRight", TextAnchor::LowerRight);
    // This enum and the next both have an Overflow entry, but they are different types: this one
    // belongs to horizontalOverflow, the other to verticalOverflow.
    Enum<HorizontalWrapMode>(lua, "Engine.HorizontalWrapMode")
        .Value("Wrap", HorizontalWrapMode::Wrap)
        .Value("Overflow", HorizontalWrapMode::Overflow);
    Enum<VerticalWrapMode>(lua, "Engine.VerticalWrapMode")
        .Value("Truncate", VerticalWrapMode::Truncate)
        .Value("Overflow", VerticalWrapMode::Overflow);
    // The style and the alignment pair the class's own getter with a wrapper as setter, so a
    // script's value is range-checked before it reaches the text. The remaining setters are bound
    // directly. The preferred sizes can only be read.
    Class<Text>(lua, "Engine.Text")
        .Base<Graphic>()
        .Property<&Text::text, &Text::SetText>("text")
        .Property<&TextFont, &Text::SetFont>("font")
        .Property<&Text::fontSize, &Text::SetFontSize>("fontSize")
        .Property<&Text::fontStyle, &SetTextStyle>("fontStyle")
        .Property<&Text::alignment, &SetTextAlignment>("alignment")
        .Property<&Text::lineSpacing, &Text::SetLineSpacing>("lineSpacing")
        .Property<&Text::supportRichText, &Text::SetSupportRichText>("supportRichText")
        .Property<&Text::resizeTextForBestFit, &Text::SetResizeTextForBestFit>("resizeTextForBestFit")
        .Property<&Text::resizeTextMinSize, &Text::SetResizeTextMinSize>("resizeTextMinSize")
        .Property<&Text::resizeTextMaxSize, &Text::SetResizeTextMaxSize>("resizeTextMaxSize")
        .Property<&Text::horizontalOverflow, &Text::SetHorizontalOverflow>("horizontalOverflow")
        .Property<&Text::verticalOverflow, &Text::SetVerticalOverflow>("verticalOverflow")
        .ReadOnly<&Text::preferredWidth>("preferredWidth")
        .ReadOnly<&Text::preferredHeight>("preferredHeight");

    // No constructor is bound: a script gets the event from a button's onClick, and since that
    // returns a reference, the listeners it adds land on the button itself.
    Class<ButtonClickedEvent>(lua, "Engine.ButtonClickedEvent")
        .Method<&ButtonClickedEvent::AddListener>("AddListener")
        .Method<&ButtonClickedEvent::RemoveListener>("RemoveListener")
        .Method<&ButtonClickedEvent::RemoveAllListeners>("RemoveAllListeners")
        .Method<&ButtonClickedEvent::Invoke>("Invoke")
        .ReadOnly<&ButtonClickedEvent::listenerCount>("listenerCount");
    // The type is Button::Transition in C++, but scripts find it under
    // Engine.Selectable.Transition.
    Enum<Button::Transition>(lua, "Engine.Selectable.Transition")
        .Value("None", Button::Transition::None)
        .Value("ColorTint", Button::Transition::ColorTint)
        .Value("SpriteSwap", Button::Transition::SpriteSwap)
        .Value("Animation", Button::Transition::Animation);
    // A plain group of values that a script can construct and fill in. Button::SetColors runs when
    // the block is assigned to a button's colors, not when one of these fields is written.
    Class<ColorBlock>(lua, "Engine.ColorBlock")
        .Ctor<>()
        .Property<&ColorBlock::normalColor>("normalColor")
        .Property<&ColorBlock::highlightedColor>("highlightedColor")
        .Property<&ColorBlock::pressedColor>("pressedColor")
        .Property<&ColorBlock::selectedColor>("selectedColor")
        .Property<&ColorBlock::disabledColor>("disabledColor")
        .Property<&ColorBlock::colorMultiplier>("colorMultiplier")
        .Property<&ColorBlock::fadeDuration>("fadeDuration");
    // onClick is read-only in the sense that the event cannot be replaced; listeners can still be
    // added and removed. The property interactable and the method IsInteractable are bound to two
    // different members of Button.
    Class<Button>(lua, "Engine.Button")
        .Base<Component>()
        .Property<&Button::interactable, &Button::SetInteractable>("interactable")
        .Property<&Button::transition, &Button::SetTransition>("transition")
        .Property<&Button::colors, &Button::SetColors>("colors")
        .Property<&ButtonTarget, &SetButtonTarget>("targetGraphic")
        .ReadOnly<&ButtonOnClick>("onClick")
        .Method<&Button::IsInteractable>("IsInteractable")
        .Method<&Button::Press>("Press");

    // One event type serves onValueChanged, onSubmit and onEndEdit. Invoke goes through a wrapper
    // that passes a single string, unlike the button's event, whose Invoke is bound directly.
    Class<InputFieldEvent>(lua, "Engine.InputFieldEvent")
        .Method<&InputFieldEvent::AddListener>("AddListener")
        .Method<&InputFieldEvent::RemoveListener>("RemoveListener")
        .Method<&InputFieldEvent::RemoveAllListeners>("RemoveAllListeners")
        .Method<&FieldEventInvoke>("Invoke")
        .ReadOnly<&InputFieldEvent::listenerCount>("listenerCount");
    // Get and the three Create forms are static and take a transform, so a script needs no scene
    // object to make a field. Get adds a field where none exists. The text has two ways in: the
    // property, through SetText, and the method SetTextWithoutNotify.
    Class<InputField>(lua, "Engine.InputField")
        .Base<Component>()
        .StaticMethod<&FieldOf>("Get")
        .StaticMethod<&FieldCreate1>("Create")
        .StaticMethod<&FieldCreate2>("Create")
        .StaticMethod<&FieldCreate3>("Create")
        .StaticProperty<&FocusedField>("focused")
        .Property<&FieldText, &SetFieldText>("text")
        .Method<&SetFieldTextQuiet>("SetTextWithoutNotify")
        .Property<&FieldTextComponent, &SetFieldTextComponent>("textComponent")
        .Property<&FieldPlaceholder, &SetFieldPlaceholder>("placeholder")
        .Property<&InputField::characterLimit, &InputField::SetCharacterLimit>("characterLimit")
        .Property<&InputField::caretBlinkRate, &InputField::SetCaretBlinkRate>("caretBlinkRate")
        .Property<&InputField::caretWidth, &InputField::SetCaretWidth>("caretWidth")
        .Property<&InputField::caretColor, &InputField::SetCaretColor>("caretColor")
        .Property<&InputField::interactable, &InputField::SetInteractable>("interactable")
        .ReadOnly<&InputField::isFocused>("isFocused")
        .ReadOnly<&FieldComposition>("compositionString")
        .ReadOnly<&FieldOnValueChanged>("onValueChanged")
        .ReadOnly<&FieldOnSubmit>("onSubmit")
        .ReadOnly<&FieldOnEndEdit>("onEndEdit")
        .Method<&InputField::ActivateInputField>("ActivateInputField")
        .Method<&InputField::DeactivateInputField>("DeactivateInputField");

    // Left and Middle are also the bounds that NewPointerData3 checks a script's button against.
    Enum<PointerEventData::InputButton>(lua, "Engine.PointerEventData.InputButton")
        .Value("Left", PointerEventData::InputButton::Left)
        .Value("Right", PointerEventData::InputButton::Right)
        .Value("Middle", PointerEventData::InputButton::Middle);
    // The hit object goes through a getter and cannot be assigned, while the depth, sorting and
    // position values are plain writable fields.
    Class<RaycastResult>(lua, "Engine.RaycastResult")
        .ReadOnly<&RaycastObject>("gameObject")
        .Property<&RaycastResult::depth>("depth")
        .Property<&RaycastResult::sortingLayer>("sortingLayer")
        .Property<&RaycastResult::sortingOrder>("sortingOrder")
        .Property<&RaycastResult::screenPosition>("screenPosition")
        .ReadOnly<&RaycastResult::isValid>("isValid");
    // The constructors are given as functions instead of argument types, one for each count from
    // none to three, because the longer ones set several fields together. The fields are writable,
    // so a script can go on to fill in the press, drag and raycast details before it hands the
    // event to a trigger.
    Class<PointerEventData>(lua, "Engine.PointerEventData")
        .Ctor<&NewPointerData0>()
        .Ctor<&NewPointerData1>()
        .Ctor<&NewPointerData2>()
        .Ctor<&NewPointerData3>()
        .Property<&PointerEventData::pointerId>("pointerId")
        .Property<&PointerEventData::button>("button")
        .Property<&PointerEventData::position>("position")
        .Property<&PointerEventData::delta>("delta")
        .Property<&PointerEventData::pressPosition>("pressPosition")
        .Property<&PointerEventData::scrollDelta>("scrollDelta")
        .Property<&PointerEventData::clickTime>("clickTime")
        .Property<&PointerEventData::clickCount>("clickCount")
        .Property<&PointerEventData::eligibleForClick>("eligibleForClick")
        .Property<&PointerEventData::useDragThreshold>("useDragThreshold")
        .Property<&PointerEventData::dragging>("dragging")
        .Property<&PointerEventData::used>("used")
        .Property<&PointerEventData::pointerEnter>("pointerEnter")
        .Property<&PointerEventData::pointerPress>("pointerPress")
        .Property<&PointerEventData::lastPress>("lastPress")
        .Property<&PointerEventData::rawPointerPress>("rawPointerPress")
        .Property<&PointerEventData::pointerDrag>("pointerDrag")
        .Property<&PointerEventData::pointerClick>("pointerClick")
        .Property<&PointerEventData::pointerCurrentRaycast>("pointerCurrentRaycast")
        .Property<&PointerEventData::pointerPressRaycast>("pointerPressRaycast")
        .Method<&PointerEventData::IsPointerMoving>("IsPointerMoving")
        .Method<&PointerEventData::IsScrolling>("IsScrolling")
        .Method<&PointerEventData::Use>("Use");
    // The pointer calls and the hover test act on one event system, usually the one from current.
    // The two raycasts are static and take bare coordinates, so they can be called without an
    // instance.
    Class<EventSystem>(lua, "Engine.EventSystem")
        .Base<Component>()
        .Property<&EventSystem::pixelDragThreshold, &EventSystem::SetPixelDragThreshold>("pixelDragThreshold")
        .Method<&OverObject0>("IsPointerOverGameObject")
        .Method<&OverObject1>("IsPointerOverGameObject")
        .Method<&PointerDown>("PointerDown")
        .Method<&PointerMove>("PointerMove")
        .Method<&PointerUp>("PointerUp")
        .StaticProperty<&CurrentEventSystem>("current")
        .StaticMethod<&RaycastObjectAt>("RaycastObject")
        .StaticMethod<&RaycastAllAt>("RaycastAll");
    // Adds no members beyond those of Component. Binding it still gives scripts a type for the
    // component registered under the same name above.
    Class<StandaloneInputModule>(lua, "Engine.StandaloneInputModule").Base<Component>();
}

}  // namespace engine::ui
