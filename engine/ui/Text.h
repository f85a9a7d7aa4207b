#pragma once
// A text: lines of glyphs laid out in its rectangle with a font, measured by FreeType.
//   fontSize       in canvas units (the size the glyphs are drawn at before canvas scaling)
//   alignment      where the block of lines sits in the rectangle (TextAnchor)
//   lineSpacing    a factor of the font's line height
//   horizontalOverflow  Wrap breaks lines at the rectangle's width (between words, and
//                  between any two Chinese or Japanese characters, never before closing
//                  punctuation); Overflow lets them run on
//   verticalOverflow    Truncate drops the lines that do not fit the height; Overflow keeps
//                  them
//   resizeTextForBestFit  picks the largest size in [resizeTextMinSize, resizeTextMaxSize]
//                  at which the text fits
//   supportRichText  <b>, <i>, <size=N>, <color=#RRGGBB[AA]> or <color=name> and the closing
//                  tags, and <quad size=N> (an inline square of N units that draws nothing);
//                  anything else stays text; U+FDD0 is drawn as a '<' that opens no tag
//                  (RichText::LiteralLessThan)
// The layout is TextGenerator's (engine/ui/TextGenerator.h).
// Without a font, or with one that did not load, the text uses the fallback font.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/DrawList.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextGenerator.h"

namespace engine {

class Text : public Graphic {
public:
    Text();

    const std::string& text() const { return text_; }
    // Derived texts (a rich text) take the text their own way; scripts reach this one.
    virtual void SetText(std::string text);
    // The font set (may be null); font() is what the text is measured with.
    const std::shared_ptr<Font>& fontSetting() const { return font_; }
    std::shared_ptr<Font> font() const;
    void SetFont(std::shared_ptr<Font> font);
    int fontSize() const { return fontSize_; }
    void SetFontSize(int size);
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle style);
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor a);
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float s);
    bool supportRichText() const { return richText_; }
    void SetSupportRichText(bool on);
    bool resizeTextForBestFit() const { return bestFit_; }
    void SetResizeTextForBestFit(bool on);
    int resizeTextMinSize() const { return minSize_; }
    void SetResizeTextMinSize(int s);
    int resizeTextMaxSize() const { return maxSize_; }
    void SetResizeTextMaxSize(int s);
    HorizontalWrapMode horizontalOverflow() const { return hOverflow_; }
    void SetHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode verticalOverflow() const { return vOverflow_; }
    void SetVerticalOverflow(VerticalWrapMode m);

    // The width of the text on one line per paragraph, and its height when wrapped at the
    // rectangle's width, at fontSize.
    virtual float preferredWidth() const;
    virtual float preferredHeight() const;

    // Pixels a unit of the text: its canvas's scale factor (1 without a canvas).
    float pixelsPerUnit() const;
    // The settings the text is laid out with in a rectangle of that size (pivot as its
    // RectTransform's), at scaleFactor pixelsPerUnit().
    TextGenerationSettings GetGenerationSettings(Vector2 extents) const;

    // The result of laying the text out in a rectangle: glyphs in the text's own space
    // (PlacedGlyph.pixelSize is the size in the text's units), the size used (best fit) and
    // the lines.
    struct Layout {
        std::vector<PlacedGlyph> glyphs;
        int fontSizeUsed = 0;
        int lineCount = 0;        // lines shown
        int totalLineCount = 0;   // lines before truncation
        Rect bounds;              // the box of the lines shown
    };
    const Layout& LayoutIn(const Rect& rect) const;

    bool PopulateText(TextRun& run, const Rect& rect) const override;
    std::shared_ptr<Texture2D> mainTexture() const override { return nullptr; }

private:
    void Changed();

    std::string text_;
    std::shared_ptr<Font> font_;
    int fontSize_ = 14;
    FontStyle fontStyle_ = FontStyle::Normal;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    float lineSpacing_ = 1.0f;
    bool richText_ = true;
    bool bestFit_ = false;
    int minSize_ = 10;
    int maxSize_ = 40;
    HorizontalWrapMode hOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode vOverflow_ = VerticalWrapMode::Truncate;

    // The last layout and what it was made for.
    mutable Layout layout_;
    mutable TextGenerator generator_;
    mutable std::uint64_t layoutVersion_ = 0;
    mutable Rect layoutRect_{-1, -1, -1, -1};
    mutable const Font* layoutFont_ = nullptr;
    // Preferred sizes and what they were measured for.
    mutable float preferredWidth_ = 0, preferredHeight_ = 0;
    mutable std::uint64_t preferredWidthVersion_ = 0, preferredHeightVersion_ = 0;
    mutable float preferredHeightFor_ = -1;
    mutable const Font* preferredFont_ = nullptr;
    std::uint64_t settings_ = 1;
};

}  // namespace engine
