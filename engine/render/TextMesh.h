#pragma once
// A text drawn in the 2D scene (outside the UI canvas), in one colour, by TextMeshDrawer in
// the main camera's pass with the sprites, ordered by the sorting layer and order of a
// Renderer on the same object (the default layer, order 0, without one). fontSize is in points
// of the font (0: kDefaultFontSize), scaled by characterSize: a line of fontSize points is
// fontSize x characterSize / 10 world units high, times the object's scale. anchor says which
// point of the text's box sits at the object's position (UpperLeft: its top-left corner);
// alignment lines the lines up within that box. Lines break at "\n" only; lineSpacing
// multiplies the font's line height. Its other font settings: the font (null: the engine's
// fallback font), the style, and whether the text holds rich-text tags (<b>, <i>, <size=N>,
// <color=...>).
#include <memory>
#include <string>
#include <utility>

#include "engine/assets/Color.h"
#include "engine/scene/Component.h"
#include "engine/ui/Text.h"

namespace engine {

class Font;

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

class TextMesh : public Component {
public:
    static constexpr int kDefaultFontSize = 14;

    const std::string& text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    float characterSize() const { return characterSize_; }
    void SetCharacterSize(float size) { characterSize_ = size; }
    int fontSize() const { return fontSize_; }
    // Clamped to [0, 1000]: a size past that is no text a child reads.
    void SetFontSize(int size) { fontSize_ = size < 0 ? 0 : (size > 1000 ? 1000 : size); }
    TextAnchor anchor() const { return anchor_; }
    void SetAnchor(TextAnchor anchor) { anchor_ = anchor; }
    const std::shared_ptr<Font>& font() const { return font_; }
    void SetFont(std::shared_ptr<Font> font) { font_ = std::move(font); }
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle style) { fontStyle_ = style; }
    bool richText() const { return richText_; }
    void SetRichText(bool on) { richText_ = on; }
    TextAlignment alignment() const { return alignment_; }
    void SetAlignment(TextAlignment alignment) { alignment_ = alignment; }
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float spacing) { lineSpacing_ = spacing; }

private:
    std::string text_;
    Color color_{1.0f, 1.0f, 1.0f, 1.0f};
    float characterSize_ = 1.0f;
    int fontSize_ = 0;
    TextAnchor anchor_ = TextAnchor::UpperLeft;
    std::shared_ptr<Font> font_;
    FontStyle fontStyle_ = FontStyle::Normal;
    bool richText_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    float lineSpacing_ = 1.0f;
};

}  // namespace engine
