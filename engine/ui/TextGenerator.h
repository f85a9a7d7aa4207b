#pragma once
// Lays out a UI text: lines of glyphs in a rectangle, measured by FreeType (Font), with the
// rich-text tags of RichText::ParseMarked (<b>, <i>, <size=N>, <color=...>, and <quad size=N>
// as an inline square of N units that draws nothing by itself). Text lays itself out with it;
// a rich text (Framework::RichTextExt) reads its vertices.
//
// Scale. The settings' rect and sizes are in the text's units; the layout is made at
// scaleFactor pixels a unit (glyph sizes round(size x scaleFactor)), and every position the
// generator yields is in those pixels, relative to the text's own origin (the pivot). At 1 the
// layout is the text's own.
//
// Vertices. verts() holds four vertices per character of the text, in the order top-left,
// top-right, bottom-right, bottom-left, followed by four final vertices (the pen after the
// last character) that are not drawn. A character is a code point of the UTF-8 text, counted
// as RichText counts it, markup included:
//   - a glyph: its box; texture coordinates span the glyph's own bitmap, (0, 0) at the
//     bottom-left, (1, 1) at the top-right; its colour;
//   - a space or tab: a flat quad along its advance on the baseline;
//   - an inline square (<quad>): the square, bottom on the baseline;
//   - a character of a tag, a line break: a quad of no size at the pen (an opening tag at the
//     pen before the character after it, a closing tag after the character before it).
// Every quad but a glyph's has texture coordinates (0, 0): it draws nothing. The characters
// of lines cut off by the rectangle's height (Truncate) have no vertices: verts() ends after the
// last line shown (characterCountVisible()).
//
// characters() gives, per character with vertices, the pen before it (cursorPos.x, on its
// line's top, cursorPos.y), its advance (charWidth) and its line; lines() their first character,
// top and height, in the same pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Font.h"

namespace engine {

enum class TextAnchor {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
    std::shared_ptr<Font> font;  // null: the fallback font
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    Color color{1, 1, 1, 1};
    bool richText = true;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    Rect rect;                 // units, in the text's own space
    float scaleFactor = 1.0f;  // pixels a unit
    // The pivot of the alignment: (0, 0.5, 1) across, (1, 0.5, 0) down (0: bottom).
    Vector2 AlignmentPivot() const;
    bool operator==(const TextGenerationSettings&) const = default;
};

struct UICharInfo {
    Vector2 cursorPos;     // the pen before the character; y: its line's top
    float charWidth = 0;   // its advance (0 for markup and line breaks)
    int line = 0;
};

struct UILineInfo {
    int startCharIdx = 0;  // the first character of the line (markup before it included)
    float topY = 0;
    float height = 0;      // the line's own height (ascent + descent of its tallest character)
    float baseline = 0;
};

class TextGenerator {
public:
    // Lays the text out (again, unless text and settings are those of the last call).
    void Populate(const std::string& text, const TextGenerationSettings& settings);
    // Forgets the last layout (the next Populate lays out even the same text).
    void Invalidate();

    const std::vector<UIVertex>& verts() const { return verts_; }
    std::vector<UIVertex>& verts() { return verts_; }
    const std::vector<UICharInfo>& characters() const { return chars_; }
    const std::vector<UILineInfo>& lines() const { return lines_; }
    // Glyphs that draw, in pixels (pixelSize: the size rasterised at this scale), with the
    // character each one is.
    const std::vector<PlacedGlyph>& glyphs() const { return glyphs_; }
    const std::vector<std::uint32_t>& glyphCharacters() const { return glyphChars_; }
    // Characters of the text (markup included), and those with vertices.
    int characterCount() const { return characterCount_; }
    int characterCountVisible() const { return static_cast<int>(chars_.size()); }
    int fontSizeUsed() const { return fontSizeUsed_; }  // units (best fit)
    int lineCount() const { return static_cast<int>(lines_.size()); }
    int totalLineCount() const { return totalLineCount_; }
    Rect bounds() const { return bounds_; }  // the box of the lines shown, pixels

    // The width of the text on one line per paragraph, and its height when wrapped at the
    // settings' rect width, in pixels.
    static float GetPreferredWidth(const std::string& text, const TextGenerationSettings& settings);
    static float GetPreferredHeight(const std::string& text, const TextGenerationSettings& settings);

private:
    std::string text_;
    TextGenerationSettings settings_;
    bool valid_ = false;
    std::vector<UIVertex> verts_;
    std::vector<UICharInfo> chars_;
    std::vector<UILineInfo> lines_;
    std::vector<PlacedGlyph> glyphs_;
    std::vector<std::uint32_t> glyphChars_;
    int characterCount_ = 0;
    int fontSizeUsed_ = 0;
    int totalLineCount_ = 0;
    Rect bounds_;
};

}  // namespace engine
