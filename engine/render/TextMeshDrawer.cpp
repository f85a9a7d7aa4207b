/*
 * Lays a text mesh out as glyphs placed in output pixels. Build first measures how large a font
 * point appears on the output and picks a raster size from that. It then parses the rich text,
 * measures the lines in raster pixels, and walks the characters again to place them. Each placed
 * point goes from raster pixels to object space, through the object's transform, and then through
 * toScreen.
 */
#include "engine/render/TextMeshDrawer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/TextMesh.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Font.h"
#include "engine/ui/RichText.h"

namespace engine {

namespace {

// Space, tab, ideographic space and no-break space: they move the pen but leave no glyph.
bool IsSpace(std::uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000 || cp == 0xA0; }

}  // namespace

bool TextMeshDrawer::Build(const TextMesh& mesh, const std::function<Vector2(Vector3)>& toScreen, TextRun& out) {
    out.glyphs.clear();
    // Written as a negated comparison so that a NaN alpha is also turned away.
    if (mesh.text().empty() || !(mesh.color().a > 0.0f)) return false;
    std::shared_ptr<Font> font = mesh.font() ? mesh.font() : Font::Fallback();
    out.font = font;
    const int points = mesh.fontSize() > 0 ? mesh.fontSize() : TextMesh::kDefaultFontSize;
    const float unitsPerPoint = mesh.characterSize() / 10.0f;  // of the object's space
    if (!(std::fabs(unitsPerPoint) > 0.0f)) return false;

    // How many output pixels a point of the font spans: the size to rasterise at.
    const Transform::Matrix world = mesh.transform().LocalToWorld();
    const float z = mesh.transform().position().z;
    auto screen = [&](float x, float y) {
        Vector3 p = world.Apply(Vector3{x, y, 0.0f});
        // Each point takes the object's own z, so the text stays in one plane even if the
        // transform would tilt it in depth.
        p.z = z;
        return toScreen(p);
    };
    const Vector2 o = screen(0, 0), ex = screen(unitsPerPoint, 0) - o, ey = screen(0, unitsPerPoint) - o;
    // The longer axis decides, so text stretched in one direction is still rasterised finely
    // enough for it.
    const float pixelsPerPoint = std::max(std::sqrt(ex.x * ex.x + ex.y * ex.y), std::sqrt(ey.x * ey.x + ey.y * ey.y));
    // With fontSize 0 (14 points), characterSize 1 and 100 output pixels per unit, a point is 0.1
    // units or 10 pixels, giving 140 unless kMaxSize is lower; unit below is then 0.01.
    const int pixelSize = std::min(Font::kMaxSize, static_cast<int>(std::lround(static_cast<float>(points) * pixelsPerPoint)));
    if (pixelSize < 1) return false;
    // A raster pixel in the object's space.
    const float unit = unitsPerPoint * static_cast<float>(points) / static_cast<float>(pixelSize);

    // The characters with their rich-text sizes (points), styles and colours.
    const std::vector<RichText::Char> chars = RichText::Parse(mesh.text(), mesh.richText(), mesh.fontStyle());
    const float rasterPerPoint = static_cast<float>(pixelSize) / static_cast<float>(points);
    auto sizeOf = [&](const RichText::Char& c) {
        // No size of its own means the mesh's size. At 10 raster pixels per point, a tag of 7
        // gives 70.
        if (c.size <= 0) return pixelSize;
        return std::clamp(static_cast<int>(std::lround(static_cast<float>(c.size) * rasterPerPoint)), 1, Font::kMaxSize);
    };
    // Must match the pen movement in the placing loop below (kerning only between neighbours of
    // equal size, a tab as four spaces), or lines would be aligned by a wrong width.
    auto advance = [&](std::size_t k, std::size_t begin) {
        const RichText::Char& c = chars[k];
        const int size = sizeOf(c);
        float a = 0;
        if (k > begin && sizeOf(chars[k - 1]) == size) a += font->Kerning(chars[k - 1].cp, c.cp, size);
        a += c.cp == '\t' ? font->GetGlyph(' ', size, c.style).advance * 4.0f : font->GetGlyph(c.cp, size, c.style).advance;
        return a;
    };
    // Lines, their widths and heights, in raster pixels.
    struct Line {
        std::size_t begin, end;
        float width, ascent, height;
    };
    std::vector<Line> lines;
    const Font::LineMetrics base = font->Line(pixelSize);
    // Runs one step past the last character so that the end closes the final line; "a\n" therefore
    // gives two lines, the second empty but of normal height.
    for (std::size_t i = 0, begin = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && chars[i].cp != '\n') continue;
        Line line{begin, i, 0.0f, base.ascent, base.lineHeight};
        for (std::size_t k = begin; k < i; ++k) {
            if (chars[k].cp == '\r') continue;
            line.width += advance(k, begin);
            if (chars[k].size > 0) {
                const Font::LineMetrics m = font->Line(sizeOf(chars[k]));
                // The line starts from the mesh's own metrics, so a larger tag raises it and a
                // smaller one never shrinks it.
                line.ascent = std::max(line.ascent, m.ascent);
                line.height = std::max(line.height, m.lineHeight);
            }
        }
        lines.push_back(line);
        begin = i + 1;
    }
    float widest = 0, height = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        widest = std::max(widest, lines[n].width);
        height += n + 1 < lines.size() ? lines[n].height * mesh.lineSpacing() : lines[n].height;
    }
    // The box spans x 0..widest and y -height..0 before the anchor moves it.
    const int a = static_cast<int>(mesh.anchor());
    // The anchor's value is read as row * 3 + column. Value 5 is column 2, row 1: the box moves
    // left by its full width and up by half its height.
    const float shiftX = -widest * static_cast<float>(a % 3) * 0.5f;
    const float shiftY = height * static_cast<float>(a / 3) * 0.5f;
    const float alignShare = static_cast<float>(static_cast<int>(mesh.alignment())) * 0.5f;
    auto place = [&](float x, float y) { return screen((x + shiftX) * unit, (y + shiftY) * unit); };

    float top = 0;
    for (const Line& line : lines) {
        const float baseline = top - line.ascent;
        float pen = (widest - line.width) * alignShare;
        for (std::size_t k = line.begin; k < line.end; ++k) {
            const RichText::Char& c = chars[k];
            if (c.cp == '\r') continue;
            const int size = sizeOf(c);
            const Font::Glyph& g = font->GetGlyph(c.cp, size, c.style);
            if (k > line.begin && sizeOf(chars[k - 1]) == size) pen += font->Kerning(chars[k - 1].cp, c.cp, size);
            if (!IsSpace(c.cp) && c.cp >= 0x20) {
                PlacedGlyph p;
                p.codepoint = c.cp;
                p.font = g.source;
                p.pixelSize = size;
                p.style = c.style;
                p.origin = place(pen, baseline);
                // The corners are carried over one by one, from lower left by way of upper left,
                // so rotation and uneven scale reach the glyph's shape.
                p.box = {place(pen + g.minX, baseline + g.minY), place(pen + g.minX, baseline + g.maxY),
                         place(pen + g.maxX, baseline + g.maxY), place(pen + g.maxX, baseline + g.minY)};
                // A tag's colour replaces the mesh's, but the alphas multiply, so fading the mesh
                // fades the coloured parts as well.
                p.color = c.hasColor ? Color{c.color.r, c.color.g, c.color.b, c.color.a * mesh.color().a} : mesh.color();
                out.glyphs.push_back(p);
            }
            pen += c.cp == '\t' ? font->GetGlyph(' ', size, c.style).advance * 4.0f : g.advance;
        }
        top -= line.height * mesh.lineSpacing();
    }
    out.scale = 1.0f;
    return !out.glyphs.empty();
}

}  // namespace engine
