#pragma once
// What a canvas shows, in draw order (later items over earlier ones): the only thing the
// renderer reads of the UI. Positions are screen pixels with the origin at the lower-left
// corner; texture coordinates have (0, 0) at the texture's lower-left corner.
//
// An item is either quads of one texture (images: a sliced image gives nine, a radial fill
// up to four) or a text run of placed glyphs (with the bands and inline images of a rich text). Colours already carry the graphic's colour,
// its tint and the alpha of its canvas groups. The item's effect is what its material asks
// of the renderer (grey, flat colour, blending, rounded corners: MaterialEffect.h); a clipped
// item is drawn only inside its clip rectangle (the masks above it).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/assets/MaterialEffect.h"
#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"
#include "engine/ui/Font.h"

namespace engine {

class Texture2D;
class Material;
class Graphic;

struct UIVertex {
    Vector2 position;
    Vector2 uv;
    Color color;
};

// Corners in the order lower-left, upper-left, upper-right, lower-right for rectangles; a quad
// is drawn as the triangles (0, 1, 2) and (0, 2, 3), so a radial fill packs its fan of
// triangles from the centre (vertex 0) into quads.
struct UIQuad {
    std::array<UIVertex, 4> v;
};

struct PlacedGlyph {
    std::uint32_t codepoint = 0;
    const Font* font = nullptr;  // the font that has the glyph; null: none has it (draw a box)
    int pixelSize = 0;           // the size to rasterise at, in screen pixels
    FontStyle style = FontStyle::Normal;
    Vector2 origin;              // the pen on the baseline, screen pixels
    std::array<Vector2, 4> box;  // the glyph's box, corners as in UIQuad
    Color color;
};

// A texture drawn inline with a text (a rich text's sprites), over its glyphs.
struct InlineImage {
    std::shared_ptr<Texture2D> texture;
    UIQuad quad;
};

struct TextRun {
    std::shared_ptr<Font> font;  // the text's font (glyphs may come from the fallback)
    float scale = 1.0f;          // screen pixels per unit of the text's own space
    std::vector<PlacedGlyph> glyphs;
    // Solid bands in the text's colours (underlines), drawn over the glyphs; corners as in UIQuad.
    std::vector<UIQuad> bands;
    std::vector<InlineImage> images;
    bool empty() const { return glyphs.empty() && bands.empty() && images.empty(); }
};

struct DrawItem {
    enum class Kind { Quads, Text };
    Kind kind = Kind::Quads;
    const Graphic* graphic = nullptr;        // valid while the list is
    std::shared_ptr<Texture2D> texture;      // null: plain colour
    std::shared_ptr<Material> material;      // the material it renders with
    MaterialEffect effect;                   // of the material
    bool clipped = false;
    Rect clip;                               // screen pixels, when clipped
    std::vector<UIQuad> quads;
    TextRun text;
};

struct DrawList {
    std::vector<DrawItem> items;
    // Grows whenever the list is rebuilt, so a renderer can keep its own caches.
    std::uint64_t version = 0;
};

}  // namespace engine
