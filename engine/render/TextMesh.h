#pragma once
// A text drawn in the 2D scene (outside the UI canvas), in one colour. It is drawn by the
// renderer on the same object. fontSize is in points of the font (0: the font's own size),
// scaled by characterSize; anchor says which point of the text's box sits at the object's
// position (UpperLeft: its top-left corner). Its other font settings: the font (null: the
// engine's fallback font), the style, and whether the text holds rich-text tags (<b>, <i>,
// <size=N>, <color=...>).
#include <memory>
#include <string>
#include <utility>

#include "engine/assets/Color.h"
#include "engine/scene/Component.h"
#include "engine/ui/Text.h"

namespace engine {

class TextMesh : public Component {
public:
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

private:
    std::string text_;
    Color color_{1.0f, 1.0f, 1.0f, 1.0f};
    float characterSize_ = 1.0f;
    int fontSize_ = 0;
    TextAnchor anchor_ = TextAnchor::UpperLeft;
    std::shared_ptr<Font> font_;
    FontStyle fontStyle_ = FontStyle::Normal;
    bool richText_ = true;
};

}  // namespace engine
