/*
 * Empties the caller's quad list, leaving the graphic nothing to draw.
 */
#include "shell/ui/NoDrawingRayCast.h"

void NoDrawingRayCast::PopulateMesh(std::vector<engine::UIQuad>& quads, const engine::Rect&) const { quads.clear(); }
