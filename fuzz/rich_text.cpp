// Rich text: the markup of a Text (<b>, <i>, <size=N>, <color=...> and their closing tags) over
// its UTF-8 decoding, laid out with the engine's fallback font. Every glyph stands for one
// character of the text (a tag that is taken is no glyph), a Unicode scalar value (what is not
// UTF-8 becomes U+FFFD), at a size within the font's range; the lines shown are no more than
// the lines made, and the same text lays out the same every time.
#include <cmath>
#include <string>

#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Code points of the text as any UTF-8 decoder sees them at most: one per byte.
bool IsScalarValue(std::uint32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    if (size < 1 || size > 4096) return 0;
    const std::uint8_t flags = data[0];
    const std::string text(fuzz::ToText(data + 1, size - 1));
    engine::Text t;
    t.SetSupportRichText((flags & 1) != 0);
    t.SetHorizontalOverflow((flags & 2) ? engine::HorizontalWrapMode::Overflow : engine::HorizontalWrapMode::Wrap);
    t.SetVerticalOverflow((flags & 4) ? engine::VerticalWrapMode::Overflow : engine::VerticalWrapMode::Truncate);
    t.SetResizeTextForBestFit((flags & 8) != 0);
    t.SetFontSize(8 + (flags >> 4) * 4);
    t.SetText(text);
    const engine::Rect rect{0, 0, 160, 48};
    const engine::Text::Layout& layout = t.LayoutIn(rect);
    FUZZ_CHECK(layout.glyphs.size() <= text.size());
    FUZZ_CHECK(layout.lineCount >= 0 && layout.lineCount <= layout.totalLineCount);
    for (const auto& g : layout.glyphs) {
        FUZZ_CHECK(IsScalarValue(g.codepoint));
        FUZZ_CHECK(g.pixelSize > 0 && g.pixelSize <= engine::Font::kMaxSize);
        FUZZ_CHECK(std::isfinite(g.origin.x) && std::isfinite(g.origin.y));
    }
    FUZZ_CHECK(std::isfinite(layout.bounds.width) && std::isfinite(layout.bounds.height));
    const std::size_t glyphs = layout.glyphs.size();
    engine::Text again;
    again.SetSupportRichText(t.supportRichText());
    again.SetHorizontalOverflow(t.horizontalOverflow());
    again.SetVerticalOverflow(t.verticalOverflow());
    again.SetResizeTextForBestFit(t.resizeTextForBestFit());
    again.SetFontSize(t.fontSize());
    again.SetText(text);
    FUZZ_CHECK(again.LayoutIn(rect).glyphs.size() == glyphs);
    return 0;
}
