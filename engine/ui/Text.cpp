/*
 * Keeps the settings of a text component and turns them into measurements and glyphs through
 * TextGenerator. A setter that finds a new value stores it and calls Changed, which marks the
 * vertices dirty; an equal value costs nothing. The const queries fill mutable caches and compare
 * version(), the resolved font and the rectangle or width before measuring again.
 * GetGenerationSettings is the common path from the fields to the generator, and its callers here
 * then set the scale to 1 to work in the text's own units.
 */
#include "engine/ui/Text.h"

#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace engine {

Text::Text() { SetColor({50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f}); }

void Text::Changed() {
    ++settings_;
    SetVerticesDirty();
}

void Text::SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    Changed();
}
std::shared_ptr<Font> Text::font() const { return font_ ? font_ : Font::Fallback(); }
void Text::SetFont(std::shared_ptr<Font> font) {
    if (font == font_) return;
    font_ = std::move(font);
    Changed();
}
void Text::SetFontSize(int size) {
    // Clamping comes before the comparison, so an out-of-range value that lands on the current
    // size changes nothing. Size 0 is allowed and gives an empty layout.
    size = std::clamp(size, 0, Font::kMaxSize);
    if (size == fontSize_) return;
    fontSize_ = size;
    Changed();
}
void Text::SetFontStyle(FontStyle style) {
    if (style == fontStyle_) return;
    fontStyle_ = style;
    Changed();
}
void Text::SetAlignment(TextAnchor a) {
    if (a == alignment_) return;
    alignment_ = a;
    Changed();
}
void Text::SetLineSpacing(float s) {
    if (s == lineSpacing_) return;
    lineSpacing_ = s;
    Changed();
}
void Text::SetSupportRichText(bool on) {
    if (on == richText_) return;
    richText_ = on;
    Changed();
}
void Text::SetResizeTextForBestFit(bool on) {
    if (on == bestFit_) return;
    bestFit_ = on;
    Changed();
}
void Text::SetResizeTextMinSize(int s) {
    // The minimum and maximum are clamped separately and may cross; TextGenerator::Populate puts
    // them in order.
    s = std::clamp(s, 0, Font::kMaxSize);
    if (s == minSize_) return;
    minSize_ = s;
    Changed();
}
void Text::SetResizeTextMaxSize(int s) {
    s = std::clamp(s, 0, Font::kMaxSize);
    if (s == maxSize_) return;
    maxSize_ = s;
    Changed();
}
void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
    if (m == hOverflow_) return;
    hOverflow_ = m;
    Changed();
}
void Text::SetVerticalOverflow(VerticalWrapMode m) {
    if (m == vOverflow_) return;
    vOverflow_ = m;
    Changed();
}

float Text::pixelsPerUnit() const {
    Canvas* c = attached() ? canvas() : nullptr;
    if (!c) return 1.0f;
    // The root canvas's factor is used, not that of a nested canvas.
    Canvas* root = c->rootCanvas();
    const float f = (root ? root : c)->scaleFactor();
    return f > 0.0f ? f : 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
    TextGenerationSettings s;
    s.font = font();
    s.fontSize = fontSize_;
    s.fontStyle = fontStyle_;
    s.color = color();
    s.richText = richText_;
    s.textAnchor = alignment_;
    s.lineSpacing = lineSpacing_;
    s.horizontalOverflow = hOverflow_;
    s.verticalOverflow = vOverflow_;
    s.resizeTextForBestFit = bestFit_;
    s.resizeTextMinSize = minSize_;
    s.resizeTextMaxSize = maxSize_;
    Vector2 pivot{0.5f, 0.5f};
    if (RectTransform* rt = attached() ? rectTransform() : nullptr) pivot = rt->pivot();
    // Puts the pivot at the origin: extents 200 x 100 with a centred pivot give x -100, y -50.
    s.rect = {-pivot.x * extents.x, -pivot.y * extents.y, extents.x, extents.y};
    s.scaleFactor = pixelsPerUnit();
    return s;
}

float Text::preferredWidth() const {
    std::shared_ptr<Font> f = font();
    if (preferredWidthVersion_ != version() || preferredFont_ != f.get()) {
        TextGenerationSettings s = GetGenerationSettings({0, 0});
        s.scaleFactor = 1.0f;
        preferredWidth_ = TextGenerator::GetPreferredWidth(text_, s);
        preferredWidthVersion_ = version();
        preferredFont_ = f.get();
        // Both preferred sizes share preferredFont_. Once it is updated here, a height measured
        // with the former font would look current, so its version goes back to 0, the value for
        // not measured.
        preferredHeightVersion_ = 0;
    }
    return preferredWidth_;
}

float Text::preferredHeight() const {
    std::shared_ptr<Font> f = font();
    float width = 0;
    if (RectTransform* rt = rectTransform()) width = rt->rect().width;
    // The width is part of the key because wrapping depends on it: a resized rectangle needs a new
    // height even at the same version.
    if (preferredHeightVersion_ != version() || preferredHeightFor_ != width || preferredFont_ != f.get()) {
        TextGenerationSettings s = GetGenerationSettings({width, 0});
        s.scaleFactor = 1.0f;
        preferredHeight_ = TextGenerator::GetPreferredHeight(text_, s);
        preferredHeightVersion_ = version();
        preferredHeightFor_ = width;
        if (preferredFont_ != f.get()) preferredWidthVersion_ = 0;
        preferredFont_ = f.get();
    }
    return preferredHeight_;
}

const Text::Layout& Text::LayoutIn(const Rect& rect) const {
    std::shared_ptr<Font> f = font();
    // The reference returned is to the member, so a later call with another rectangle overwrites
    // what the caller holds.
    if (layoutVersion_ == version() && layoutRect_ == rect && layoutFont_ == f.get()) return layout_;
    layout_ = Layout{};
    // The key is stored before the early return below, so an empty layout is cached too.
    layoutVersion_ = version();
    layoutRect_ = rect;
    layoutFont_ = f.get();
    if (text_.empty() || fontSize_ <= 0) return layout_;
    TextGenerationSettings s = GetGenerationSettings(rect.size());
    // The caller's rectangle replaces the pivot-based one, which puts the glyphs in the caller's
    // coordinates.
    s.rect = rect;
    s.scaleFactor = 1.0f;
    generator_.Invalidate();  // a layout asks the font's atlas for its glyphs again
    generator_.Populate(text_, s);
    layout_.glyphs = generator_.glyphs();
    layout_.fontSizeUsed = generator_.fontSizeUsed();
    layout_.lineCount = generator_.lineCount();
    layout_.totalLineCount = generator_.totalLineCount();
    layout_.bounds = generator_.bounds();
    return layout_;
}

bool Text::PopulateText(TextRun& run, const Rect& rect) const {
    run.font = font();
    run.glyphs = LayoutIn(rect).glyphs;
    return true;
}

}  // namespace engine
