#pragma once
// A text mesh laid out for drawing: its lines as a glyph run in the output's pixels (origin
// lower left), rasterised at the size the text shows at on screen so that it stays sharp at
// any characterSize and camera. Rich-text tags (engine/ui/RichText.h) set sizes in points,
// styles and colours of parts when the mesh's richText is on. Lines break at "\n"; each is
// placed by the alignment within the box of the widest line (a line as high as its largest
// characters), and the box by the anchor at the object's position; the object's
// transform (position, rotation, scale) carries it into the world, toScreen onto the output.
// A text smaller than one pixel on screen, empty, or fully transparent lays out nothing.
#include <functional>

#include "engine/scene/Vector2.h"
#include "engine/scene/Vector3.h"
#include "engine/ui/DrawList.h"

namespace engine {

class TextMesh;

class TextMeshDrawer {
public:
    // Fills out (replacing what it held); false when there is nothing to draw.
    static bool Build(const TextMesh& mesh, const std::function<Vector2(Vector3)>& toScreen, TextRun& out);
};

}  // namespace engine
