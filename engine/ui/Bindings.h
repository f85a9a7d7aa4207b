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
//   Engine.Transform's hierarchy operations (Find, SetParent, SetAsFirstSibling, ...)
// and the UI's component kinds (engine/scene/ComponentKinds.h: "Image", "Text", ...).
// engine::BindScene (engine/scene) must have run first.
namespace engine::script {
class LuaState;
}

namespace engine::ui {

void BindUI(script::LuaState& lua);
// The UI's component kinds (engine/scene/ComponentKinds.h); BindUI registers them as well.
void RegisterComponentKinds();

}  // namespace engine::ui
