#pragma once
// An invisible hit area for the pointer triggers: a UI graphic that draws nothing (its mesh is
// always empty, whatever asks for it) but takes part in the event system's raycasts, so a
// trigger on its object receives pointer events over its rectangle and nothing below it does.
#include <vector>

#include "engine/scene/Rect.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Graphic.h"

class NoDrawingRayCast : public engine::Graphic {
public:
    void PopulateMesh(std::vector<engine::UIQuad>& quads, const engine::Rect& rect) const override;
};
