#pragma once
// Script registration of the UI, the screen and the input state, under "Engine.":
//   Engine.Vector2, Engine.Color, Engine.Rect, Engine.Vector4        value types
//   Engine.Screen      width, height, dpi, safeArea, SetResolution(w, h), SetDpi(dpi)
//   Engine.Input       key, mouse and touch queries, and injection (see docs/lua-conventions.md)
//   Engine.KeyCode, Engine.TouchPhase, Engine.Touch
//   Engine.RectTransform (anchors, pivot, sizeDelta, anchoredPosition, offsets, rect,
//                      GetWorldCorners, SetSizeWithCurrentAnchors)
//   Engine.Camera, Engine.Canvas, Engine.CanvasScaler, Engine.CanvasGroup,
//   Engine.GraphicRaycaster, Engine.Graphic, Engine.Image, Engine.RawImage, Engine.Text,
//   Engine.Font, Engine.Sprite, Engine.Button, Engine.ButtonClickedEvent,
//   Engine.EventSystem, Engine.PointerEventData, Engine.RaycastResult and their enumerations
//   Engine.RectTransformUtility: ScreenPointToLocalPointInRectangle(rt, point, camera) (nil
//                      when the rectangle has no area), RectangleContainsScreenPoint,
//                      WorldToScreenPoint(camera, world)
//   Engine.SceneObject:GetComponent(name), :AddComponent(name), and Engine.Transform's
//   hierarchy operations (Find, SetParent, SetAsFirstSibling, SetAsLastSibling, ...)
// engine::BindScene (engine/scene) must have run first.
#include <functional>
#include <string>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace engine::script {
class LuaState;
}

namespace engine::ui {

void BindUI(script::LuaState& lua);

// Component kinds that SceneObject:GetComponent(name) and :AddComponent(name) know; modules
// add theirs ("ButtonTrigger"). The UI's own are there from the start.
struct ComponentKind {
    std::function<Ref<Component>(SceneObject&)> get;
    std::function<Ref<Component>(SceneObject&)> add;
};
void RegisterComponentKind(const std::string& name, ComponentKind kind);
template <class T>
void RegisterComponentKind(const std::string& name) {
    RegisterComponentKind(name, ComponentKind{[](SceneObject& o) -> Ref<Component> { return o.template GetComponent<T>(); },
                                              [](SceneObject& o) -> Ref<Component> { return o.template AddComponent<T>(); }});
}

}  // namespace engine::ui
