#include "engine/ui/RectTransformUtility.h"

#include <cmath>

#include "engine/ui/Camera.h"

namespace engine {

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vector3 world) {
    return camera ? camera->WorldToScreenPoint(world).xy() : world.xy();
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint, const Camera* camera,
                                                              Vector2& localPoint) {
    // The rectangle's space to the screen is affine (orthographic or overlay): map two axes
    // through it and invert. Long axes keep the precision where the world is far from its
    // origin (the UI camera stands at -1000).
    constexpr float kAxis = 1024.0f;
    Transform::Matrix toWorld = rect.LocalToWorld();
    Vector2 o = WorldToScreenPoint(camera, toWorld.Apply({0, 0, 0}));
    Vector2 ex = (WorldToScreenPoint(camera, toWorld.Apply({kAxis, 0, 0})) - o) * (1.0f / kAxis);
    Vector2 ey = (WorldToScreenPoint(camera, toWorld.Apply({0, kAxis, 0})) - o) * (1.0f / kAxis);
    float det = ex.x * ey.y - ex.y * ey.x;
    if (std::fabs(det) < 1e-12f) return false;
    Vector2 d = screenPoint - o;
    localPoint = {(d.x * ey.y - d.y * ey.x) / det, (ex.x * d.y - ex.y * d.x) / det};
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint, const Camera* camera) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) return false;
    return rect.rect().Contains(local);
}

}  // namespace engine
