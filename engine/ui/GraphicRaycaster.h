#pragma once
// Finds the graphics of its canvas (the Canvas on the same object) under a screen point:
// enabled, raycast-target graphics not in a canvas group that lets rays through, topmost
// (last drawn) first.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

class Canvas;

class GraphicRaycaster : public Component {
public:
    bool ignoreReversedGraphics() const { return ignoreReversed_; }
    void SetIgnoreReversedGraphics(bool on) { ignoreReversed_ = on; }

    Canvas* canvas() const;
    // Appends the hits at the screen point, topmost first.
    void Raycast(Vector2 screenPoint, std::vector<RaycastResult>& results);
    // The topmost hit, or an invalid result.
    RaycastResult RaycastFirst(Vector2 screenPoint);

    // Enabled raycasters.
    static const std::vector<GraphicRaycaster*>& All();

    void OnEnable() override;
    void OnDisable() override;

private:
    bool Hits(const void* built, Vector2 p) const;
    RaycastResult Result(const void* built, Vector2 p);
    bool ignoreReversed_ = true;
};

}  // namespace engine
