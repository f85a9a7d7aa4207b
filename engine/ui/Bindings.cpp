#include "engine/ui/Bindings.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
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
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/StandaloneInputModule.h"
#include "engine/ui/Text.h"

namespace engine::ui {

namespace {

using script::Class;
using script::Enum;

std::map<std::string, ComponentKind>& Kinds() {
    static std::map<std::string, ComponentKind> kinds = [] {
        std::map<std::string, ComponentKind> k;
        auto add = [&k]<class T>(const char* name) {
            k[name] = ComponentKind{[](SceneObject& o) -> Ref<Component> { return o.GetComponent<T>(); },
                                    [](SceneObject& o) -> Ref<Component> { return o.AddComponent<T>(); }};
        };
        add.operator()<Canvas>("Canvas");
        add.operator()<CanvasScaler>("CanvasScaler");
        add.operator()<CanvasGroup>("CanvasGroup");
        add.operator()<GraphicRaycaster>("GraphicRaycaster");
        add.operator()<Image>("Image");
        add.operator()<RawImage>("RawImage");
        add.operator()<Text>("Text");
        add.operator()<Button>("Button");
        add.operator()<Camera>("Camera");
        add.operator()<EventSystem>("EventSystem");
        add.operator()<StandaloneInputModule>("StandaloneInputModule");
        k["Graphic"] = ComponentKind{[](SceneObject& o) -> Ref<Component> { return o.GetComponent<Graphic>(); }, nullptr};
        k["Transform"] = ComponentKind{[](SceneObject& o) -> Ref<Component> { return Ref<Component>(&o.transform()); }, nullptr};
        k["RectTransform"] = ComponentKind{[](SceneObject& o) -> Ref<Component> { return Ref<Component>(o.rectTransform()); }, nullptr};
        return k;
    }();
    return kinds;
}

const ComponentKind& KindOf(const std::string& name) {
    auto it = Kinds().find(name);
    if (it == Kinds().end()) throw ArgumentError("\"" + name + "\" is not a component type");
    return it->second;
}

Ref<Component> GetNamed(SceneObject& o, const std::string& name) { return KindOf(name).get(o); }
Ref<Component> AddNamed(SceneObject& o, const std::string& name) {
    const ComponentKind& k = KindOf(name);
    if (!k.add) throw ArgumentError("a \"" + name + "\" cannot be added");
    return k.add(o);
}
Ref<Component> ComponentGetNamed(Component& c, const std::string& name) { return GetNamed(c.gameObject(), name); }
Ref<Component> ComponentAddNamed(Component& c, const std::string& name) { return AddNamed(c.gameObject(), name); }

// ---- value types ----
Vector2 V2Add(const Vector2& a, const Vector2& b) { return a + b; }
Vector2 V2Sub(const Vector2& a, const Vector2& b) { return a - b; }
Vector2 V2Mul(const Vector2& a, float k) { return a * k; }
bool V2Eq(const Vector2& a, const Vector2& b) { return a == b; }
bool ColorEq(const Color& a, const Color& b) { return a == b; }
float RectXMin(const Rect& r) { return r.xMin(); }
float RectYMin(const Rect& r) { return r.yMin(); }
float RectXMax(const Rect& r) { return r.xMax(); }
float RectYMax(const Rect& r) { return r.yMax(); }
Vector2 RectCenter(const Rect& r) { return r.center(); }
bool RectContains(const Rect& r, const Vector2& p) { return r.Contains(p); }

// ---- transforms ----
Ref<Transform> TFind(Transform& t, const std::string& path) { return t.Find(path); }
void TSetParent1(Transform& t, const Ref<Transform>& p) { t.SetParent(p, true); }
void TSetParent2(Transform& t, const Ref<Transform>& p, bool stays) { t.SetParent(p, stays); }
void TFirst(Transform& t) { t.SetAsFirstSibling(); }
void TLast(Transform& t) { t.SetAsLastSibling(); }
int TGetSibling(Transform& t) { return t.GetSiblingIndex(); }
void TSetSibling(Transform& t, int i) { t.SetSiblingIndex(i); }
Vector3 TTransformPoint(Transform& t, const Vector3& p) { return t.TransformPoint(p); }
Vector3 TInverseTransformPoint(Transform& t, const Vector3& p) { return t.InverseTransformPoint(p); }

std::vector<Vector3> WorldCorners(RectTransform& rt) {
    auto c = rt.WorldCorners();
    return {c.begin(), c.end()};
}
Rect RtRect(RectTransform& rt) { return rt.rect(); }
void RtSizeWith(RectTransform& rt, RectTransform::Axis axis, float size) { rt.SetSizeWithCurrentAnchors(axis, size); }

// ---- screen and input ----
int ScreenWidth() { return Screen::width(); }
int ScreenHeight() { return Screen::height(); }
float ScreenDpi() { return Screen::dpi(); }
Rect ScreenSafeArea() { return Screen::safeArea(); }
void ScreenSetResolution(int w, int h) { Screen::SetResolution(w, h); }
void ScreenSetDpi(float d) { Screen::SetDpi(d); }
void ScreenSetSafeArea(const Rect& r) { Screen::SetSafeArea(r); }

bool KeyByName(const std::string& n) { return Input::GetKey(std::string_view(n)); }
bool KeyDownByName(const std::string& n) { return Input::GetKeyDown(std::string_view(n)); }
bool KeyUpByName(const std::string& n) { return Input::GetKeyUp(std::string_view(n)); }
bool KeyByCode(KeyCode k) { return Input::GetKey(k); }
bool KeyDownByCode(KeyCode k) { return Input::GetKeyDown(k); }
bool KeyUpByCode(KeyCode k) { return Input::GetKeyUp(k); }
bool MouseButton(int b) { return Input::GetMouseButton(b); }
bool MouseButtonDown(int b) { return Input::GetMouseButtonDown(b); }
bool MouseButtonUp(int b) { return Input::GetMouseButtonUp(b); }
Vector3 MousePosition() { return Input::mousePosition(); }
Vector2 MouseScroll() { return Input::mouseScrollDelta(); }
bool MousePresent() { return Input::mousePresent(); }
int TouchCount() { return Input::touchCount(); }
Touch GetTouch(int i) { return Input::GetTouch(i); }
std::vector<Touch> Touches() { return Input::touches(); }
float GetAxis(const std::string& n) { return Input::GetAxis(n); }
bool AnyKey() { return Input::anyKey(); }
bool AnyKeyDown() { return Input::anyKeyDown(); }
bool SimulateMouse() { return Input::simulateMouseWithTouches(); }
void SetSimulateMouse(bool on) { Input::SetSimulateMouseWithTouches(on); }
void InjectKeyName(const std::string& n, bool down) { Input::InjectKey(Input::KeyFromName(n), down); }
void InjectKeyCode(KeyCode k, bool down) { Input::InjectKey(k, down); }
void PressKeyName(const std::string& n) { Input::PressKey(Input::KeyFromName(n)); }
void PressKeyCode(KeyCode k) { Input::PressKey(k); }
void InjectMouseButton(int b, bool down) { Input::InjectMouseButton(b, down); }
void InjectMouseMove(float x, float y) { Input::InjectMouseMove({x, y}); }
void InjectScroll(float x, float y) { Input::InjectScroll({x, y}); }
void InjectTouch(int id, TouchPhase phase, float x, float y) { Input::InjectTouch(id, phase, {x, y}); }
void Tap2(float x, float y) { Input::Tap({x, y}); }
void Tap3(float x, float y, int id) { Input::Tap({x, y}, id); }
void Drag5(float x0, float y0, float x1, float y1, int frames) { Input::Drag({x0, y0}, {x1, y1}, frames); }
void Drag6(float x0, float y0, float x1, float y1, int frames, int id) { Input::Drag({x0, y0}, {x1, y1}, frames, id); }
int PendingInput() { return static_cast<int>(Input::pendingEvents()); }

// ---- components ----
Ref<Camera> CameraMain() { return Ref<Camera>(Camera::main()); }
Ref<Camera> CanvasCamera(Canvas& c) { return Ref<Camera>(c.worldCamera()); }
void SetCanvasCamera(Canvas& c, const Ref<Camera>& cam) { c.SetWorldCamera(cam.Get()); }
Ref<Canvas> RootCanvas(Canvas& c) { return Ref<Canvas>(c.rootCanvas()); }
void ForceUpdateCanvases() { Canvas::ForceUpdateCanvases(); }
Ref<Canvas> GraphicCanvas(Graphic& g) { return Ref<Canvas>(g.canvas()); }
Ref<RectTransform> GraphicRect(Graphic& g) { return Ref<RectTransform>(g.rectTransform()); }
Ref<Graphic> ButtonTarget(Button& b) { return Ref<Graphic>(b.targetGraphic()); }
void SetButtonTarget(Button& b, const Ref<Graphic>& g) { b.SetTargetGraphic(g.Get()); }
ButtonClickedEvent& ButtonOnClick(Button& b) { return b.onClick(); }
std::shared_ptr<Font> TextFont(Text& t) { return t.font(); }
std::shared_ptr<Font> FontFind(const std::string& n) { return Font::Find(n); }
std::shared_ptr<Font> FontFallback() { return Font::Fallback(); }
std::string FontName(Font& f) { return f.name(); }
std::shared_ptr<Sprite> SpriteFromTexture(const std::shared_ptr<Texture2D>& t) { return Sprite::FromTexture(t); }
std::shared_ptr<Sprite> SpriteCreate(const std::shared_ptr<Texture2D>& t, const Rect& r, const Vector2& pivot, float ppu) {
    return Sprite::Create(t, r, pivot, ppu);
}
std::shared_ptr<Sprite> SpriteCreateBorder(const std::shared_ptr<Texture2D>& t, const Rect& r, const Vector2& pivot, float ppu,
                                           const Vector4& border) {
    return Sprite::Create(t, r, pivot, ppu, border);
}

Ref<EventSystem> CurrentEventSystem() { return Ref<EventSystem>(EventSystem::current()); }
bool OverObject0(EventSystem& e) { return e.IsPointerOverGameObject(); }
bool OverObject1(EventSystem& e, int id) { return e.IsPointerOverGameObject(id); }
void PointerDown(EventSystem& e, int id, float x, float y) { e.PointerDown(id, {x, y}); }
void PointerMove(EventSystem& e, int id, float x, float y) { e.PointerMove(id, {x, y}); }
void PointerUp(EventSystem& e, int id, float x, float y) { e.PointerUp(id, {x, y}); }
Ref<SceneObject> RaycastObjectAt(float x, float y) { return EventSystem::RaycastFirst({x, y}).gameObject; }
std::vector<Ref<SceneObject>> RaycastAllAt(float x, float y) {
    std::vector<RaycastResult> hits;
    EventSystem::RaycastAllAt({x, y}, hits);
    std::vector<Ref<SceneObject>> out;
    for (auto& h : hits) out.push_back(h.gameObject);
    return out;
}
Ref<SceneObject> RaycastObject(RaycastResult& r) { return r.gameObject; }

}  // namespace

void RegisterComponentKind(const std::string& name, ComponentKind kind) { Kinds()[name] = std::move(kind); }

void BindUI(script::LuaState& lua) {
    Class<Vector2>(lua, "Engine.Vector2")
        .Ctor<>()
        .Ctor<float, float>()
        .Property("x", &Vector2::x)
        .Property("y", &Vector2::y)
        .Method("Add", &V2Add)
        .Method("Sub", &V2Sub)
        .Method("Mul", &V2Mul)
        .Method("Equals", &V2Eq);
    Class<Vector4>(lua, "Engine.Vector4")
        .Ctor<>()
        .Ctor<float, float, float, float>()
        .Property("x", &Vector4::x)
        .Property("y", &Vector4::y)
        .Property("z", &Vector4::z)
        .Property("w", &Vector4::w);
    Class<Color>(lua, "Engine.Color")
        .Ctor<>()
        .Ctor<float, float, float>()
        .Ctor<float, float, float, float>()
        .Property("r", &Color::r)
        .Property("g", &Color::g)
        .Property("b", &Color::b)
        .Property("a", &Color::a)
        .Method("Equals", &ColorEq);
    Class<Rect>(lua, "Engine.Rect")
        .Ctor<>()
        .Ctor<float, float, float, float>()
        .Property("x", &Rect::x)
        .Property("y", &Rect::y)
        .Property("width", &Rect::width)
        .Property("height", &Rect::height)
        .ReadOnly("xMin", &RectXMin)
        .ReadOnly("yMin", &RectYMin)
        .ReadOnly("xMax", &RectXMax)
        .ReadOnly("yMax", &RectYMax)
        .ReadOnly("center", &RectCenter)
        .Method("Contains", &RectContains);

    // Components by name; Transform's hierarchy.
    Class<SceneObject>(lua, "Engine.SceneObject").Method("GetComponent", &GetNamed).Method("AddComponent", &AddNamed);
    Class<Component>(lua, "Engine.Component").Method("GetComponent", &ComponentGetNamed).Method("AddComponent", &ComponentAddNamed);
    Class<Transform>(lua, "Engine.Transform")
        .Method("GetComponent", &ComponentGetNamed)
        .Method("AddComponent", &ComponentAddNamed)
        .Method("Find", &TFind)
        .Method("SetParent", &TSetParent1)
        .Method("SetParent", &TSetParent2)
        .Method("SetAsFirstSibling", &TFirst)
        .Method("SetAsLastSibling", &TLast)
        .Method("GetSiblingIndex", &TGetSibling)
        .Method("SetSiblingIndex", &TSetSibling)
        .Method("TransformPoint", &TTransformPoint)
        .Method("InverseTransformPoint", &TInverseTransformPoint);
    Enum<RectTransform::Axis>(lua, "Engine.RectTransform.Axis")
        .Value("Horizontal", RectTransform::Axis::Horizontal)
        .Value("Vertical", RectTransform::Axis::Vertical);
    Class<RectTransform>(lua, "Engine.RectTransform")
        .Base<Transform>()
        .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin)
        .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax)
        .Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot)
        .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta)
        .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition)
        .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::SetOffsetMin)
        .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::SetOffsetMax)
        .ReadOnly("rect", &RtRect)
        .Method("GetWorldCorners", &WorldCorners)
        .Method("SetSizeWithCurrentAnchors", &RtSizeWith);

    Class<Screen>(lua, "Engine.Screen")
        .StaticProperty("width", &ScreenWidth)
        .StaticProperty("height", &ScreenHeight)
        .StaticProperty("dpi", &ScreenDpi)
        .StaticProperty("safeArea", &ScreenSafeArea)
        .StaticMethod("SetResolution", &ScreenSetResolution)
        .StaticMethod("SetDpi", &ScreenSetDpi)
        .StaticMethod("SetSafeArea", &ScreenSetSafeArea);

    {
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
        for (int i = 0; i < 10; ++i) k.Value(digits[i], static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i));
        static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        for (int i = 0; i < 26; ++i) k.Value(letters[i], static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i));
        static const char* fkeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
        for (int i = 0; i < 12; ++i) k.Value(fkeys[i], static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i));
    }
    Enum<TouchPhase>(lua, "Engine.TouchPhase")
        .Value("Began", TouchPhase::Began)
        .Value("Moved", TouchPhase::Moved)
        .Value("Stationary", TouchPhase::Stationary)
        .Value("Ended", TouchPhase::Ended)
        .Value("Canceled", TouchPhase::Canceled);
    Class<Touch>(lua, "Engine.Touch")
        .Property("fingerId", &Touch::fingerId)
        .Property("position", &Touch::position)
        .Property("rawPosition", &Touch::rawPosition)
        .Property("deltaPosition", &Touch::deltaPosition)
        .Property("deltaTime", &Touch::deltaTime)
        .Property("tapCount", &Touch::tapCount)
        .Property("phase", &Touch::phase);
    Class<Input>(lua, "Engine.Input")
        .StaticMethod("GetKey", &KeyByName)
        .StaticMethod("GetKey", &KeyByCode)
        .StaticMethod("GetKeyDown", &KeyDownByName)
        .StaticMethod("GetKeyDown", &KeyDownByCode)
        .StaticMethod("GetKeyUp", &KeyUpByName)
        .StaticMethod("GetKeyUp", &KeyUpByCode)
        .StaticMethod("GetMouseButton", &MouseButton)
        .StaticMethod("GetMouseButtonDown", &MouseButtonDown)
        .StaticMethod("GetMouseButtonUp", &MouseButtonUp)
        .StaticProperty("mousePosition", &MousePosition)
        .StaticProperty("mouseScrollDelta", &MouseScroll)
        .StaticProperty("mousePresent", &MousePresent)
        .StaticProperty("touchCount", &TouchCount)
        .StaticProperty("touches", &Touches)
        .StaticMethod("GetTouch", &GetTouch)
        .StaticMethod("GetAxis", &GetAxis)
        .StaticMethod("GetAxisRaw", &GetAxis)
        .StaticProperty("anyKey", &AnyKey)
        .StaticProperty("anyKeyDown", &AnyKeyDown)
        .StaticProperty("simulateMouseWithTouches", &SimulateMouse, &SetSimulateMouse)
        .StaticMethod("InjectKey", &InjectKeyName)
        .StaticMethod("InjectKey", &InjectKeyCode)
        .StaticMethod("PressKey", &PressKeyName)
        .StaticMethod("PressKey", &PressKeyCode)
        .StaticMethod("InjectMouseButton", &InjectMouseButton)
        .StaticMethod("InjectMouseMove", &InjectMouseMove)
        .StaticMethod("InjectScroll", &InjectScroll)
        .StaticMethod("InjectTouch", &InjectTouch)
        .StaticMethod("Tap", &Tap2)
        .StaticMethod("Tap", &Tap3)
        .StaticMethod("Drag", &Drag5)
        .StaticMethod("Drag", &Drag6)
        .StaticProperty("pendingEvents", &PendingInput);

    Enum<Camera::ClearFlags>(lua, "Engine.CameraClearFlags")
        .Value("Skybox", Camera::ClearFlags::Skybox)
        .Value("SolidColor", Camera::ClearFlags::SolidColor)
        .Value("Depth", Camera::ClearFlags::Depth)
        .Value("Nothing", Camera::ClearFlags::Nothing);
    Class<Camera>(lua, "Engine.Camera")
        .Base<Component>()
        .Property("orthographic", &Camera::orthographic, &Camera::SetOrthographic)
        .Property("orthographicSize", &Camera::orthographicSize, &Camera::SetOrthographicSize)
        .Property("fieldOfView", &Camera::fieldOfView, &Camera::SetFieldOfView)
        .Property("nearClipPlane", &Camera::nearClipPlane, &Camera::SetNearClipPlane)
        .Property("farClipPlane", &Camera::farClipPlane, &Camera::SetFarClipPlane)
        .Property("depth", &Camera::depth, &Camera::SetDepth)
        .Property("cullingMask", &Camera::cullingMask, &Camera::SetCullingMask)
        .Property("clearFlags", &Camera::clearFlags, &Camera::SetClearFlags)
        .Property("backgroundColor", &Camera::backgroundColor, &Camera::SetBackgroundColor)
        .Property("rect", &Camera::rect, &Camera::SetRect)
        .ReadOnly("pixelRect", &Camera::pixelRect)
        .ReadOnly("pixelWidth", &Camera::pixelWidth)
        .ReadOnly("pixelHeight", &Camera::pixelHeight)
        .ReadOnly("aspect", &Camera::aspect)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
        .StaticProperty("main", &CameraMain);

    Enum<Canvas::RenderMode>(lua, "Engine.RenderMode")
        .Value("ScreenSpaceOverlay", Canvas::RenderMode::ScreenSpaceOverlay)
        .Value("ScreenSpaceCamera", Canvas::RenderMode::ScreenSpaceCamera)
        .Value("WorldSpace", Canvas::RenderMode::WorldSpace);
    Class<Canvas>(lua, "Engine.Canvas")
        .Base<Component>()
        .Property("renderMode", &Canvas::renderMode, &Canvas::SetRenderMode)
        .Property("worldCamera", &CanvasCamera, &SetCanvasCamera)
        .Property("planeDistance", &Canvas::planeDistance, &Canvas::SetPlaneDistance)
        .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::SetSortingOrder)
        .Property("sortingLayerName", &Canvas::sortingLayerName, &Canvas::SetSortingLayerName)
        .ReadOnly("sortingLayerID", &Canvas::sortingLayerID)
        .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::SetOverrideSorting)
        .Property("additionalShaderChannels", &Canvas::additionalShaderChannels, &Canvas::SetAdditionalShaderChannels)
        .Property("pixelPerfect", &Canvas::pixelPerfect, &Canvas::SetPixelPerfect)
        .Property("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit, &Canvas::SetReferencePixelsPerUnit)
        .Property("scaleFactor", &Canvas::scaleFactor, &Canvas::SetScaleFactor)
        .ReadOnly("isRootCanvas", &Canvas::isRootCanvas)
        .ReadOnly("rootCanvas", &RootCanvas)
        .ReadOnly("pixelRect", &Canvas::pixelRect)
        .StaticMethod("ForceUpdateCanvases", &ForceUpdateCanvases);

    Enum<CanvasScaler::ScaleMode>(lua, "Engine.CanvasScaler.ScaleMode")
        .Value("ConstantPixelSize", CanvasScaler::ScaleMode::ConstantPixelSize)
        .Value("ScaleWithScreenSize", CanvasScaler::ScaleMode::ScaleWithScreenSize)
        .Value("ConstantPhysicalSize", CanvasScaler::ScaleMode::ConstantPhysicalSize);
    Enum<CanvasScaler::ScreenMatchMode>(lua, "Engine.CanvasScaler.ScreenMatchMode")
        .Value("MatchWidthOrHeight", CanvasScaler::ScreenMatchMode::MatchWidthOrHeight)
        .Value("Expand", CanvasScaler::ScreenMatchMode::Expand)
        .Value("Shrink", CanvasScaler::ScreenMatchMode::Shrink);
    Class<CanvasScaler>(lua, "Engine.CanvasScaler")
        .Base<Component>()
        .Property("uiScaleMode", &CanvasScaler::uiScaleMode, &CanvasScaler::SetUiScaleMode)
        .Property("referenceResolution", &CanvasScaler::referenceResolution, &CanvasScaler::SetReferenceResolution)
        .Property("screenMatchMode", &CanvasScaler::screenMatchMode, &CanvasScaler::SetScreenMatchMode)
        .Property("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight, &CanvasScaler::SetMatchWidthOrHeight)
        .Property("scaleFactor", &CanvasScaler::scaleFactor, &CanvasScaler::SetScaleFactor)
        .Property("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit, &CanvasScaler::SetReferencePixelsPerUnit);

    Class<CanvasGroup>(lua, "Engine.CanvasGroup")
        .Base<Component>()
        .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::SetAlpha)
        .Property("interactable", &CanvasGroup::interactable, &CanvasGroup::SetInteractable)
        .Property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::SetBlocksRaycasts)
        .Property("ignoreParentGroups", &CanvasGroup::ignoreParentGroups, &CanvasGroup::SetIgnoreParentGroups);
    Class<GraphicRaycaster>(lua, "Engine.GraphicRaycaster")
        .Base<Component>()
        .Property("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics, &GraphicRaycaster::SetIgnoreReversedGraphics);

    Class<Sprite>(lua, "Engine.Sprite")
        .ReadOnly("texture", &Sprite::texture)
        .ReadOnly("rect", &Sprite::rect)
        .ReadOnly("pivot", &Sprite::pivot)
        .ReadOnly("pixelsPerUnit", &Sprite::pixelsPerUnit)
        .Property("border", &Sprite::border, &Sprite::SetBorder)
        .StaticMethod("FromTexture", &SpriteFromTexture)
        .StaticMethod("Create", &SpriteCreate)
        .StaticMethod("Create", &SpriteCreateBorder);
    Enum<FontStyle>(lua, "Engine.FontStyle")
        .Value("Normal", FontStyle::Normal)
        .Value("Bold", FontStyle::Bold)
        .Value("Italic", FontStyle::Italic)
        .Value("BoldAndItalic", FontStyle::BoldAndItalic);
    Class<Font>(lua, "Engine.Font")
        .ReadOnly("name", &FontName)
        .ReadOnly("loaded", &Font::loaded)
        .ReadOnly("error", &Font::error)
        .StaticMethod("Find", &FontFind)
        .StaticProperty("fallback", &FontFallback);

    Class<Graphic>(lua, "Engine.Graphic")
        .Base<Component>()
        .Property("color", &Graphic::color, &Graphic::SetColor)
        .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::SetRaycastTarget)
        .ReadOnly("canvas", &GraphicCanvas)
        .ReadOnly("rectTransform", &GraphicRect)
        .ReadOnly("depth", &Graphic::depth)
        .Method("CrossFadeColor", &Graphic::CrossFadeColor)
        .Method("CrossFadeAlpha", &Graphic::CrossFadeAlpha)
        .Method("SetVerticesDirty", &Graphic::SetVerticesDirty);
    Enum<Image::Type>(lua, "Engine.Image.Type")
        .Value("Simple", Image::Type::Simple)
        .Value("Sliced", Image::Type::Sliced)
        .Value("Tiled", Image::Type::Tiled)
        .Value("Filled", Image::Type::Filled);
    Enum<Image::FillMethod>(lua, "Engine.Image.FillMethod")
        .Value("Horizontal", Image::FillMethod::Horizontal)
        .Value("Vertical", Image::FillMethod::Vertical)
        .Value("Radial90", Image::FillMethod::Radial90)
        .Value("Radial180", Image::FillMethod::Radial180)
        .Value("Radial360", Image::FillMethod::Radial360);
    Class<Image>(lua, "Engine.Image")
        .Base<Graphic>()
        .Property("sprite", &Image::sprite, &Image::SetSprite)
        .Property("overrideSprite", &Image::overrideSprite, &Image::SetOverrideSprite)
        .Property("type", &Image::type, &Image::SetType)
        .Property("fillMethod", &Image::fillMethod, &Image::SetFillMethod)
        .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
        .Property("fillOrigin", &Image::fillOrigin, &Image::SetFillOrigin)
        .Property("fillClockwise", &Image::fillClockwise, &Image::SetFillClockwise)
        .Property("fillCenter", &Image::fillCenter, &Image::SetFillCenter)
        .Property("preserveAspect", &Image::preserveAspect, &Image::SetPreserveAspect)
        .Property("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier, &Image::SetPixelsPerUnitMultiplier)
        .ReadOnly("mainTexture", &Image::mainTexture)
        .Method("SetNativeSize", &Image::SetNativeSize);
    Class<RawImage>(lua, "Engine.RawImage")
        .Base<Graphic>()
        .Property("texture", &RawImage::texture, &RawImage::SetTexture)
        .Property("uvRect", &RawImage::uvRect, &RawImage::SetUvRect)
        .Method("SetNativeSize", &RawImage::SetNativeSize);
    Enum<TextAnchor>(lua, "Engine.TextAnchor")
        .Value("UpperLeft", TextAnchor::UpperLeft).Value("UpperCenter", TextAnchor::UpperCenter)
        .Value("UpperRight", TextAnchor::UpperRight).Value("MiddleLeft", TextAnchor::MiddleLeft)
        .Value("MiddleCenter", TextAnchor::MiddleCenter).Value("MiddleRight", TextAnchor::MiddleRight)
        .Value("LowerLeft", TextAnchor::LowerLeft).Value("LowerCenter", TextAnchor::LowerCenter)
        .Value("LowerRight", TextAnchor::LowerRight);
    Enum<HorizontalWrapMode>(lua, "Engine.HorizontalWrapMode")
        .Value("Wrap", HorizontalWrapMode::Wrap)
        .Value("Overflow", HorizontalWrapMode::Overflow);
    Enum<VerticalWrapMode>(lua, "Engine.VerticalWrapMode")
        .Value("Truncate", VerticalWrapMode::Truncate)
        .Value("Overflow", VerticalWrapMode::Overflow);
    Class<Text>(lua, "Engine.Text")
        .Base<Graphic>()
        .Property("text", &Text::text, &Text::SetText)
        .Property("font", &TextFont, &Text::SetFont)
        .Property("fontSize", &Text::fontSize, &Text::SetFontSize)
        .Property("fontStyle", &Text::fontStyle, &Text::SetFontStyle)
        .Property("alignment", &Text::alignment, &Text::SetAlignment)
        .Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing)
        .Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText)
        .Property("resizeTextForBestFit", &Text::resizeTextForBestFit, &Text::SetResizeTextForBestFit)
        .Property("resizeTextMinSize", &Text::resizeTextMinSize, &Text::SetResizeTextMinSize)
        .Property("resizeTextMaxSize", &Text::resizeTextMaxSize, &Text::SetResizeTextMaxSize)
        .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::SetHorizontalOverflow)
        .Property("verticalOverflow", &Text::verticalOverflow, &Text::SetVerticalOverflow)
        .ReadOnly("preferredWidth", &Text::preferredWidth)
        .ReadOnly("preferredHeight", &Text::preferredHeight);

    Class<ButtonClickedEvent>(lua, "Engine.ButtonClickedEvent")
        .Method("AddListener", &ButtonClickedEvent::AddListener)
        .Method("RemoveListener", &ButtonClickedEvent::RemoveListener)
        .Method("RemoveAllListeners", &ButtonClickedEvent::RemoveAllListeners)
        .Method("Invoke", &ButtonClickedEvent::Invoke)
        .ReadOnly("listenerCount", &ButtonClickedEvent::listenerCount);
    Enum<Button::Transition>(lua, "Engine.Selectable.Transition")
        .Value("None", Button::Transition::None)
        .Value("ColorTint", Button::Transition::ColorTint)
        .Value("SpriteSwap", Button::Transition::SpriteSwap)
        .Value("Animation", Button::Transition::Animation);
    Class<ColorBlock>(lua, "Engine.ColorBlock")
        .Ctor<>()
        .Property("normalColor", &ColorBlock::normalColor)
        .Property("highlightedColor", &ColorBlock::highlightedColor)
        .Property("pressedColor", &ColorBlock::pressedColor)
        .Property("selectedColor", &ColorBlock::selectedColor)
        .Property("disabledColor", &ColorBlock::disabledColor)
        .Property("colorMultiplier", &ColorBlock::colorMultiplier)
        .Property("fadeDuration", &ColorBlock::fadeDuration);
    Class<Button>(lua, "Engine.Button")
        .Base<Component>()
        .Property("interactable", &Button::interactable, &Button::SetInteractable)
        .Property("transition", &Button::transition, &Button::SetTransition)
        .Property("colors", &Button::colors, &Button::SetColors)
        .Property("targetGraphic", &ButtonTarget, &SetButtonTarget)
        .ReadOnly("onClick", &ButtonOnClick)
        .Method("IsInteractable", &Button::IsInteractable)
        .Method("Press", &Button::Press);

    Enum<PointerEventData::InputButton>(lua, "Engine.PointerEventData.InputButton")
        .Value("Left", PointerEventData::InputButton::Left)
        .Value("Right", PointerEventData::InputButton::Right)
        .Value("Middle", PointerEventData::InputButton::Middle);
    Class<RaycastResult>(lua, "Engine.RaycastResult")
        .ReadOnly("gameObject", &RaycastObject)
        .Property("depth", &RaycastResult::depth)
        .Property("sortingLayer", &RaycastResult::sortingLayer)
        .Property("sortingOrder", &RaycastResult::sortingOrder)
        .Property("screenPosition", &RaycastResult::screenPosition)
        .ReadOnly("isValid", &RaycastResult::isValid);
    Class<PointerEventData>(lua, "Engine.PointerEventData")
        .Property("pointerId", &PointerEventData::pointerId)
        .Property("button", &PointerEventData::button)
        .Property("position", &PointerEventData::position)
        .Property("delta", &PointerEventData::delta)
        .Property("pressPosition", &PointerEventData::pressPosition)
        .Property("scrollDelta", &PointerEventData::scrollDelta)
        .Property("clickTime", &PointerEventData::clickTime)
        .Property("clickCount", &PointerEventData::clickCount)
        .Property("eligibleForClick", &PointerEventData::eligibleForClick)
        .Property("useDragThreshold", &PointerEventData::useDragThreshold)
        .Property("dragging", &PointerEventData::dragging)
        .Property("used", &PointerEventData::used)
        .Property("pointerEnter", &PointerEventData::pointerEnter)
        .Property("pointerPress", &PointerEventData::pointerPress)
        .Property("lastPress", &PointerEventData::lastPress)
        .Property("rawPointerPress", &PointerEventData::rawPointerPress)
        .Property("pointerDrag", &PointerEventData::pointerDrag)
        .Property("pointerClick", &PointerEventData::pointerClick)
        .Property("pointerCurrentRaycast", &PointerEventData::pointerCurrentRaycast)
        .Property("pointerPressRaycast", &PointerEventData::pointerPressRaycast)
        .Method("IsPointerMoving", &PointerEventData::IsPointerMoving)
        .Method("IsScrolling", &PointerEventData::IsScrolling)
        .Method("Use", &PointerEventData::Use);
    Class<EventSystem>(lua, "Engine.EventSystem")
        .Base<Component>()
        .Property("pixelDragThreshold", &EventSystem::pixelDragThreshold, &EventSystem::SetPixelDragThreshold)
        .Method("IsPointerOverGameObject", &OverObject0)
        .Method("IsPointerOverGameObject", &OverObject1)
        .Method("PointerDown", &PointerDown)
        .Method("PointerMove", &PointerMove)
        .Method("PointerUp", &PointerUp)
        .StaticProperty("current", &CurrentEventSystem)
        .StaticMethod("RaycastObject", &RaycastObjectAt)
        .StaticMethod("RaycastAll", &RaycastAllAt);
    Class<StandaloneInputModule>(lua, "Engine.StandaloneInputModule").Base<Component>();
}

}  // namespace engine::ui
