#include "engine/ui/Text.h"

#include "engine/ui/RichText.h"

#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace engine {

namespace {

using Char = RichText::Char;
std::vector<Char> Parse(const std::string& text, bool rich, FontStyle baseStyle) { return RichText::Parse(text, rich, baseStyle); }

bool IsSpace(std::uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000 || cp == 0xA0; }

bool IsWide(std::uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

bool NoBreakBefore(std::uint32_t cp) {
    static constexpr std::u32string_view closing = U"，。、！？；：）》」』】〕〉”’…・,.!?;:)]}%";
    return closing.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}

bool NoBreakAfter(std::uint32_t cp) {
    static constexpr std::u32string_view opening = U"（《「『【〔〈“‘([{";
    return opening.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}

struct Line {
    std::size_t begin = 0, end = 0;
    float width = 0;
    float ascent = 0;
    float height = 0;
};

struct Measured {
    std::vector<Line> lines;
    float maxWidth = 0;
};

int SizeOf(const Char& c, int base) { return c.size > 0 ? c.size : base; }

float Advance(const Font& font, const std::vector<Char>& chars, std::size_t i, std::size_t lineBegin, int base) {
    const Char& c = chars[i];
    int size = SizeOf(c, base);
    float adv = c.cp == '\t' ? font.GetGlyph(' ', size, c.style).advance * 4.0f : font.GetGlyph(c.cp, size, c.style).advance;
    if (i > lineBegin && SizeOf(chars[i - 1], base) == size) adv += font.Kerning(chars[i - 1].cp, c.cp, size);
    return adv;
}

Measured Measure(const Font& font, const std::vector<Char>& chars, int base, float width, bool wrap) {
    Measured m;
    std::size_t begin = 0;
    float x = 0;
    std::size_t lastBreak = 0;
    auto finish = [&](std::size_t b, std::size_t e) {
        Line l;
        l.begin = b;
        l.end = e;
        std::size_t last = e;
        while (last > b && IsSpace(chars[last - 1].cp)) --last;
        for (std::size_t k = b; k < last; ++k) l.width += Advance(font, chars, k, b, base);
        if (b == e) {
            Font::LineMetrics lm = font.Line(base);
            l.ascent = lm.ascent;
            l.height = lm.lineHeight;
        }
        for (std::size_t k = b; k < e; ++k) {
            Font::LineMetrics lm = font.Line(SizeOf(chars[k], base));
            l.ascent = std::max(l.ascent, lm.ascent);
            l.height = std::max(l.height, lm.lineHeight);
        }
        m.maxWidth = std::max(m.maxWidth, l.width);
        m.lines.push_back(l);
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::uint32_t cp = chars[i].cp;
        if (cp == '\n') {
            finish(begin, i);
            begin = i + 1;
            x = 0;
            lastBreak = begin;
            continue;
        }
        if (cp == '\r') continue;
        if (i > begin) {
            std::uint32_t prev = chars[i - 1].cp;
            bool opportunity = (IsSpace(prev) && !IsSpace(cp)) || ((IsWide(cp) || IsWide(prev)) && !IsSpace(cp));
            if (opportunity && !NoBreakBefore(cp) && !NoBreakAfter(prev)) lastBreak = i;
        }
        float adv = Advance(font, chars, i, begin, base);
        if (wrap && i > begin && !IsSpace(cp) && x + adv > width + 0.01f) {
            std::size_t cut = lastBreak > begin ? lastBreak : i;
            finish(begin, cut);
            begin = cut;
            while (begin < i && IsSpace(chars[begin].cp)) ++begin;
            lastBreak = begin;
            x = 0;
            for (std::size_t k = begin; k < i; ++k) x += Advance(font, chars, k, begin, base);
            adv = Advance(font, chars, i, begin, base);
        }
        x += adv;
    }
    finish(begin, chars.size());
    return m;
}

float BlockHeight(const std::vector<Line>& lines, std::size_t n, float spacing) {
    float h = 0;
    for (std::size_t k = 0; k < n; ++k) h += k + 1 < n ? lines[k].height * spacing : lines[k].height;
    return h;
}

// Lines that fit a height (all of them when nothing truncates).
std::size_t Fitting(const std::vector<Line>& lines, float height, float spacing) {
    float used = 0;
    std::size_t n = 0;
    for (; n < lines.size(); ++n) {
        if (used + lines[n].height > height + 0.5f) break;
        used += lines[n].height * spacing;
    }
    return n;
}

}  // namespace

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

float Text::preferredWidth() const {
    std::shared_ptr<Font> f = font();
    if (preferredWidthVersion_ != version() || preferredFont_ != f.get()) {
        auto chars = Parse(text_, richText_, fontStyle_);
        preferredWidth_ = Measure(*f, chars, std::max(1, fontSize_), 0, false).maxWidth;
        preferredWidthVersion_ = version();
        preferredFont_ = f.get();
        preferredHeightVersion_ = 0;
    }
    return preferredWidth_;
}

float Text::preferredHeight() const {
    std::shared_ptr<Font> f = font();
    float width = 0;
    if (RectTransform* rt = rectTransform()) width = rt->rect().width;
    if (preferredHeightVersion_ != version() || preferredHeightFor_ != width || preferredFont_ != f.get()) {
        auto chars = Parse(text_, richText_, fontStyle_);
        Measured m = Measure(*f, chars, std::max(1, fontSize_), width, hOverflow_ == HorizontalWrapMode::Wrap);
        preferredHeight_ = BlockHeight(m.lines, m.lines.size(), lineSpacing_);
        preferredHeightVersion_ = version();
        preferredHeightFor_ = width;
        if (preferredFont_ != f.get()) preferredWidthVersion_ = 0;
        preferredFont_ = f.get();
    }
    return preferredHeight_;
}

const Text::Layout& Text::LayoutIn(const Rect& rect) const {
    std::shared_ptr<Font> f = font();
    if (layoutVersion_ == version() && layoutRect_ == rect && layoutFont_ == f.get()) return layout_;
    layout_ = Layout{};
    layoutVersion_ = version();
    layoutRect_ = rect;
    layoutFont_ = f.get();
    if (text_.empty() || fontSize_ <= 0) return layout_;

    const Font& font = *f;
    std::vector<Char> chars = Parse(text_, richText_, fontStyle_);
    bool wrap = hOverflow_ == HorizontalWrapMode::Wrap;
    bool truncate = vOverflow_ == VerticalWrapMode::Truncate;

    int size = fontSize_;
    Measured m;
    if (bestFit_) {
        int lo = std::max(1, std::min(minSize_, maxSize_)), hi = std::max(lo, maxSize_);
        auto fits = [&](int s, Measured& out) {
            out = Measure(font, chars, s, rect.width, wrap);
            if (Fitting(out.lines, rect.height, lineSpacing_) < out.lines.size()) return false;
            return wrap || out.maxWidth <= rect.width + 0.01f;
        };
        Measured trial;
        if (fits(hi, trial)) {
            size = hi;
            m = std::move(trial);
        } else {
            size = lo;
            int a = lo, b = hi - 1;
            while (a <= b) {
                int mid = (a + b) / 2;
                if (fits(mid, trial)) {
                    size = mid;
                    a = mid + 1;
                } else {
                    b = mid - 1;
                }
            }
            m = Measure(font, chars, size, rect.width, wrap);
        }
    } else {
        m = Measure(font, chars, size, rect.width, wrap);
    }
    layout_.fontSizeUsed = size;
    layout_.totalLineCount = static_cast<int>(m.lines.size());
    std::size_t shown = truncate ? Fitting(m.lines, rect.height, lineSpacing_) : m.lines.size();
    layout_.lineCount = static_cast<int>(shown);
    if (shown == 0) return layout_;

    int a = static_cast<int>(alignment_);
    float hAlign = (a % 3) * 0.5f, vAlign = (a / 3) * 0.5f;
    float blockH = BlockHeight(m.lines, shown, lineSpacing_);
    float top = rect.yMax() - (rect.height - blockH) * vAlign;
    float used = 0;
    float minX = 1e30f, maxX = -1e30f;
    Color base = color();
    for (std::size_t k = 0; k < shown; ++k) {
        const Line& line = m.lines[k];
        float baseline = top - used - line.ascent;
        float pen = rect.xMin() + (rect.width - line.width) * hAlign;
        minX = std::min(minX, pen);
        maxX = std::max(maxX, pen + line.width);
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const Char& c = chars[i];
            if (c.cp == '\r') continue;
            int gs = SizeOf(c, size);
            const Font::Glyph& g = font.GetGlyph(c.cp, gs, c.style);
            if (i > line.begin && SizeOf(chars[i - 1], size) == gs) pen += font.Kerning(chars[i - 1].cp, c.cp, gs);
            if (!IsSpace(c.cp) && c.cp >= 0x20) {
                PlacedGlyph p;
                p.codepoint = c.cp;
                p.font = g.source;
                p.pixelSize = gs;
                p.style = c.style;
                p.origin = {pen, baseline};
                p.box = {Vector2{pen + g.minX, baseline + g.minY}, Vector2{pen + g.minX, baseline + g.maxY},
                         Vector2{pen + g.maxX, baseline + g.maxY}, Vector2{pen + g.maxX, baseline + g.minY}};
                p.color = c.hasColor ? c.color : base;
                layout_.glyphs.push_back(p);
            }
            pen += c.cp == '\t' ? font.GetGlyph(' ', gs, c.style).advance * 4.0f : g.advance;
        }
        used += line.height * lineSpacing_;
    }
    layout_.bounds = {minX, top - blockH, maxX - minX, blockH};
    // The glyphs the text draws go into the font's atlas (which may report that they cannot).
    std::vector<Font::GlyphUse> uses;
    uses.reserve(layout_.glyphs.size());
    for (const PlacedGlyph& p : layout_.glyphs) uses.push_back({p.codepoint, p.pixelSize, p.style});
    font.RequestCharacters(uses);
    return layout_;
}

bool Text::PopulateText(TextRun& run, const Rect& rect) const {
    run.font = font();
    run.glyphs = LayoutIn(rect).glyphs;
    return true;
}

}  // namespace engine
