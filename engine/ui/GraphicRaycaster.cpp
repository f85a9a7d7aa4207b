/*
 * Finds the graphics under a screen point by walking the canvas's built list from its end, where
 * the last drawn graphic stands. Raycast collects the hits and RaycastFirst stops at the first;
 * both share one test and one way of filling in a result. Raycasters enter a common static list
 * while enabled and leave it when disabled.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace engine {

namespace {
std::vector<GraphicRaycaster*>& Enabled() {
    static std::vector<GraphicRaycaster*> v;
    return v;
}

float Cross(Vector2 a, Vector2 b, Vector2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Inside a convex quad, edges included, whatever its winding.
bool InQuad(const std::array<Vector2, 4>& c, Vector2 p) {
    // Cross gives the side of an edge that p lies on. A value of 0 (on the edge's line) sets
    // neither flag, so edges count as inside; both signs together mean outside.
    bool neg = false, pos = false;
    for (int i = 0; i < 4; ++i) {
        float s = Cross(c[static_cast<std::size_t>(i)], c[static_cast<std::size_t>((i + 1) & 3)], p);
        if (s < 0) neg = true;
        if (s > 0) pos = true;
        if (neg && pos) return false;
    }
    return true;
}
}  // namespace

// This is the live list: enabling or disabling a raycaster while looping over it invalidates the
// loop's iterators.
const std::vector<GraphicRaycaster*>& GraphicRaycaster::All() { return Enabled(); }

void GraphicRaycaster::OnEnable() { Enabled().push_back(this); }
void GraphicRaycaster::OnDisable() { std::erase(Enabled(), this); }

Canvas* GraphicRaycaster::canvas() const {
    auto c = GetComponent<Canvas>();
    return c && c->enabled() ? c.Get() : nullptr;
}

// p must point to a Canvas::BuiltGraphic. The cheap rectangle tests come first and the graphic's
// own virtual test last.
bool GraphicRaycaster::Hits(const void* p, Vector2 point) const {
    const auto& b = *static_cast<const Canvas::BuiltGraphic*>(p);
    if (!b.raycastable || !b.bounds.Contains(point)) return false;
    // Masked away: the part of the graphic outside its masks takes no pointer.
    if (b.clipped && !b.clip.Contains(point)) return false;
    if (!InQuad(b.corners, point)) return false;
    Graphic* g = b.graphic;
    if (!g->isActiveAndEnabled()) return false;
    if (ignoreReversed_) {
        // A graphic mirrored on one axis still faces the camera in 2D; only a rectangle of
        // no area is passed over.
        float area = Cross(b.corners[0], b.corners[1], b.corners[2]);
        // A quad squeezed to a line can pass InQuad, since the cross products are 0 along it.
        if (area == 0.0f) return false;
    }
    return g->IsRaycastLocationValid(point);
}

RaycastResult GraphicRaycaster::Result(const void* p, Vector2 point) {
    const auto& b = *static_cast<const Canvas::BuiltGraphic*>(p);
    RaycastResult r;
    r.gameObject = Ref<SceneObject>(&b.graphic->gameObject());
    r.graphic = b.graphic;
    r.module = this;
    r.depth = b.depth;
    Canvas* c = canvas();
    Canvas* owner = c ? c->drawingCanvas() : nullptr;
    r.sortingLayer = owner ? owner->sortingLayerID() : 0;
    r.sortingOrder = owner ? owner->sortingOrder() : 0;
    r.screenPosition = point;
    return r;
}

void GraphicRaycaster::Raycast(Vector2 point, std::vector<RaycastResult>& results) {
    Canvas* c = canvas();
    // A canvas inside another one is raycast with it.
    if (!c || !isActiveAndEnabled() || c->drawingCanvas() != c) return;
    const auto& built = c->RaycastGraphics();
    for (auto it = built.rbegin(); it != built.rend(); ++it)
        if (Hits(&*it, point)) results.push_back(Result(&*it, point));
}

RaycastResult GraphicRaycaster::RaycastFirst(Vector2 point) {
    Canvas* c = canvas();
    if (!c || !isActiveAndEnabled() || c->drawingCanvas() != c) return {};
    const auto& built = c->RaycastGraphics();
    for (auto it = built.rbegin(); it != built.rend(); ++it)
        if (Hits(&*it, point)) return Result(&*it, point);
    return {};
}

}  // namespace engine
