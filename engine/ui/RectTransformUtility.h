#pragma once
// Screen points and UI rectangles: whether a point of the screen lies in a rectangle, and
// where it falls in the rectangle's own space. The camera is the one that shows the
// rectangle's canvas (null for an overlay canvas, whose world units are screen pixels).
#include "engine/scene/RectTransform.h"
#include "engine/scene/Vector2.h"
#include "engine/scene/Vector3.h"

namespace engine {

class Camera;

class RectTransformUtility {
public:
    static Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world);
    // The point in the rectangle's own space (pivot at the origin); false when the rectangle
    // has no area on the screen.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint, const Camera* camera,
                                                   Vector2& localPoint);
    static bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint, const Camera* camera);
};

}  // namespace engine
