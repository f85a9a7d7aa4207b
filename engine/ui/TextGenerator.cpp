/*
 * Lays a text out as lines of placed glyphs, with four vertices and a cursor entry for each
 * character shown, markup included. Measure splits the parsed characters into lines, and
 * BlockHeight and Fitting turn those lines into a height and a count that fits. Populate measures
 * once, or repeatedly for best fit, then moves a pen along the shown lines, fills the results and
 * requests the glyphs from the font. The preferred sizes use the same Measure, so wrapping follows
 * the same rules there. Populate keeps its results until the text or settings differ or Invalidate
 * is called.
 */
#include "engine/ui/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/ui/RichText.h"

namespace engine {

namespace {

using Char = RichText::Char;

// Line feed is not a space here: Measure ends a line at it instead.
bool IsSpace(std::uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000 || cp == 0xA0; }

// Ranges in which a line may break beside a character without a space: CJK and kana, Hangul
// syllables, compatibility and fullwidth forms, and planes 2 and 3.
bool IsWide(std::uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}
// An inline square breaks like a Chinese character: before and after it.
bool IsWide(const Char& c) { return c.quad > 0.0f || IsWide(c.cp); }

// Characters that may not start a line at a regular break. If an ideographic full stop overflows,
// the earlier break is taken and the character before it moves down too: three characters where
// two fit become one, then two.
bool NoBreakBefore(std::uint32_t cp) {
    static constexpr std::u32string_view closing = U"，。、！？；：）》」』】〕〉”’…・,.!?;:)]}%";
    return closing.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}

bool NoBreakAfter(std::uint32_t cp) {
    static constexpr std::u32string_view opening = U"（《「『【〔〈“‘([{";
    return opening.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}

// A half-open range of indices into the parsed characters, without the line feed that ended it. It
// may hold trailing spaces, which width leaves out. Measures are in pixels.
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

// Sizes in units and the pixels they are laid out at.
struct Scale {
    float factor = 1.0f;
    // At factor 1 the size passes through unclamped. Otherwise it is rounded and kept at 1 or
    // more: 14 at 1.5 gives 21, and 1 at 0.3 gives 1 rather than 0.
    int Px(int units) const {
        if (factor == 1.0f) return units;
        return std::clamp(static_cast<int>(std::lround(static_cast<float>(units) * factor)), 1, Font::kMaxSize);
    }
};

int SizeOf(const Char& c, int base) { return c.size > 0 ? c.size : base; }

// The pen movement for character i. A tab counts as four spaces. Kerning applies only when the
// previous character is on the same line, is no inline square and has the same pixel size, hence
// the need for lineBegin: the result changes when a line starts elsewhere.
float Advance(const Font& font, const std::vector<Char>& chars, std::size_t i, std::size_t lineBegin, int base, Scale sc) {
    const Char& c = chars[i];
    if (c.quad > 0.0f) return c.quad * sc.factor;
    int size = sc.Px(SizeOf(c, base));
    float adv = c.cp == '\t' ? font.GetGlyph(' ', size, c.style).advance * 4.0f : font.GetGlyph(c.cp, size, c.style).advance;
    if (i > lineBegin && chars[i - 1].quad <= 0.0f && sc.Px(SizeOf(chars[i - 1], base)) == size)
        adv += font.Kerning(chars[i - 1].cp, c.cp, size);
    return adv;
}

// The line metrics a character asks for: an inline square taller than the ascent raises the line.
Font::LineMetrics CharLine(const Font& font, const Char& c, int base, Scale sc) {
    if (c.quad <= 0.0f) return font.Line(sc.Px(SizeOf(c, base)));
    Font::LineMetrics lm = font.Line(sc.Px(base));
    const float q = c.quad * sc.factor;
    // The square stands on the baseline, so only the part above the ascent adds height. With
    // ascent 12 and line height 16, a square of 20 gives ascent 20 and height 24.
    if (q > lm.ascent) {
        lm.lineHeight += q - lm.ascent;
        lm.ascent = q;
    }
    return lm;
}

// Breaks greedily in one pass, remembering the last permitted break. The final finish call runs
// even without characters, so there is at least one line, and a trailing line feed yields an empty
// last line.
Measured Measure(const Font& font, const std::vector<Char>& chars, int base, float width, bool wrap, Scale sc) {
    Measured m;
    std::size_t begin = 0;
    float x = 0;
    std::size_t lastBreak = 0;
    auto finish = [&](std::size_t b, std::size_t e) {
        Line l;
        l.begin = b;
        l.end = e;
        // Trailing spaces stay in the line but not in its width; otherwise they would shift
        // centred and right-aligned text.
        std::size_t last = e;
        while (last > b && IsSpace(chars[last - 1].cp)) --last;
        for (std::size_t k = b; k < last; ++k) l.width += Advance(font, chars, k, b, base, sc);
        // An empty line has no characters to take metrics from, so it gets those of the base size;
        // blank lines would otherwise have no height.
        if (b == e) {
            Font::LineMetrics lm = font.Line(sc.Px(base));
            l.ascent = lm.ascent;
            l.height = lm.lineHeight;
        }
        for (std::size_t k = b; k < e; ++k) {
            Font::LineMetrics lm = CharLine(font, chars[k], base, sc);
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
            // A break may fall before the first character after spaces, or on either side of a
            // wide one, unless the punctuation rules forbid it.
            bool opportunity = (IsSpace(prev) && !IsSpace(cp)) || ((IsWide(chars[i]) || IsWide(chars[i - 1])) && !IsSpace(cp));
            if (opportunity && !NoBreakBefore(cp) && !NoBreakAfter(prev)) lastBreak = i;
        }
        float adv = Advance(font, chars, i, begin, base, sc);
        // i > begin leaves at least one character on each wrapped line, so a width of 0 still
        // makes progress. Spaces do not trigger a wrap and may hang past the edge; 0.01 absorbs
        // rounding.
        if (wrap && i > begin && !IsSpace(cp) && x + adv > width + 0.01f) {
            // Without a permitted break the word is cut at i. With characters 10 wide and width
            // 45, "ab cd" overflows at 'd': the cut is at 3, the first line measures 20 without
            // its space, and 'c' starts the next.
            std::size_t cut = lastBreak > begin ? lastBreak : i;
            finish(begin, cut);
            begin = cut;
            while (begin < i && IsSpace(chars[begin].cp)) ++begin;
            lastBreak = begin;
            x = 0;
            // The characters between the cut and i now belong to the new line, so the pen is
            // summed again from its start. The advance of i is also taken again, as its kerning
            // may have referred to the line above.
            for (std::size_t k = begin; k < i; ++k) x += Advance(font, chars, k, begin, base, sc);
            adv = Advance(font, chars, i, begin, base, sc);
        }
        x += adv;
    }
    finish(begin, chars.size());
    return m;
}

float BlockHeight(const std::vector<Line>& lines, std::size_t n, float spacing) {
    float h = 0;
    // Spacing scales the step to the next line, so the last line counts at its plain height: three
    // lines of 20 at spacing 1.5 give 30 + 30 + 20 = 80.
    for (std::size_t k = 0; k < n; ++k) h += k + 1 < n ? lines[k].height * spacing : lines[k].height;
    return h;
}

// Lines that fit a height (all of them when nothing truncates).
std::size_t Fitting(const std::vector<Line>& lines, float height, float spacing) {
    float used = 0;
    std::size_t n = 0;
    for (; n < lines.size(); ++n) {
        // The candidate line is tested at its plain height, as BlockHeight counts a last line.
        // Half a pixel is tolerated: three lines of 20 at spacing 1 fit 59.6 but not 59. The
        // result is 0 when even the first line is too tall.
        if (used + lines[n].height > height + 0.5f) break;
        used += lines[n].height * spacing;
    }
    return n;
}

Rect Scaled(const Rect& r, float f) { return {r.x * f, r.y * f, r.width * f, r.height * f}; }

// Corners run upper left, upper right, lower right, lower left, with y upwards. The last one needs
// no uv case because its coordinate is (0, 0) either way.
void SetQuad(UIVertex* v, float x0, float x1, float y0, float y1, Color c, bool uv) {
    v[0] = {{x0, y1}, uv ? Vector2{0, 1} : Vector2{}, c};
    v[1] = {{x1, y1}, uv ? Vector2{1, 1} : Vector2{}, c};
    v[2] = {{x1, y0}, uv ? Vector2{1, 0} : Vector2{}, c};
    v[3] = {{x0, y0}, {}, c};
}

}  // namespace

Vector2 TextGenerationSettings::AlignmentPivot() const {
    const int a = static_cast<int>(textAnchor);
    // Relies on the anchors being numbered in rows of three from the top, and on integer division.
    // Value 5 gives column 2 and row 1, so (1, 0.5): right edge, middle.
    return {(a % 3) * 0.5f, 1.0f - (a / 3) * 0.5f};
}

// Clears only the flag: the former results stay readable until the next Populate, which then lays
// out even equal input.
void TextGenerator::Invalidate() { valid_ = false; }

float TextGenerator::GetPreferredWidth(const std::string& text, const TextGenerationSettings& s) {
    std::shared_ptr<Font> f = s.font ? s.font : Font::Fallback();
    RichText::Parsed p = RichText::ParseMarked(text, s.richText, s.fontStyle);
    // Measured without wrapping, so the rectangle is not used and the widest paragraph decides.
    // The result is in pixels at scaleFactor, and the size is at least 1 even if fontSize is 0.
    return Measure(*f, p.chars, std::max(1, s.fontSize), 0, false, Scale{s.scaleFactor}).maxWidth;
}

float TextGenerator::GetPreferredHeight(const std::string& text, const TextGenerationSettings& s) {
    std::shared_ptr<Font> f = s.font ? s.font : Font::Fallback();
    RichText::Parsed p = RichText::ParseMarked(text, s.richText, s.fontStyle);
    // The wrap width must be scaled like the glyphs, since Measure compares the two in pixels.
    Measured m = Measure(*f, p.chars, std::max(1, s.fontSize), s.rect.width * s.scaleFactor,
                         s.horizontalOverflow == HorizontalWrapMode::Wrap, Scale{s.scaleFactor});
    return BlockHeight(m.lines, m.lines.size(), s.lineSpacing);
}

void TextGenerator::Populate(const std::string& text, const TextGenerationSettings& settings) {
    if (valid_ && settings == settings_ && text == text_) return;
    text_ = text;
    settings_ = settings;
    valid_ = true;
    verts_.clear();
    chars_.clear();
    lines_.clear();
    glyphs_.clear();
    glyphChars_.clear();
    characterCount_ = 0;
    fontSizeUsed_ = 0;
    totalLineCount_ = 0;
    bounds_ = {};

    // A factor of 0 or less counts as 1. From here on positions and sizes are in scaled pixels, as
    // are the results.
    const Scale sc{settings.scaleFactor > 0.0f ? settings.scaleFactor : 1.0f};
    const Rect rect = Scaled(settings.rect, sc.factor);
    std::shared_ptr<Font> fontPtr = settings.font ? settings.font : Font::Fallback();
    const Font& font = *fontPtr;
    RichText::Parsed parsed;
    if (!text.empty() && settings.fontSize > 0) parsed = RichText::ParseMarked(text, settings.richText, settings.fontStyle);
    else parsed.characterCount = RichText::CountCharacters(text);
    characterCount_ = static_cast<int>(parsed.characterCount);
    const std::vector<Char>& chars = parsed.chars;
    if (text.empty() || settings.fontSize <= 0) {
        // Nothing is laid out, but the closing quad is still written, without area, at the
        // upper-left corner. The character count was set above; lines and characters stay empty.
        verts_.resize(4, UIVertex{{rect.xMin(), rect.yMax()}, {}, settings.color});
        return;
    }
    const bool wrap = settings.horizontalOverflow == HorizontalWrapMode::Wrap;
    const bool truncate = settings.verticalOverflow == VerticalWrapMode::Truncate;
    const float spacing = settings.lineSpacing;

    int size = settings.fontSize;
    Measured m;
    if (settings.resizeTextForBestFit) {
        // Orders crossed limits and keeps them at 1 or more: minimum 30 with maximum 20 gives 20
        // for both.
        int lo = std::max(1, std::min(settings.resizeTextMinSize, settings.resizeTextMaxSize));
        int hi = std::max(lo, settings.resizeTextMaxSize);
        auto fits = [&](int s, Measured& out) {
            // Only characters without a size tag follow the trial size; tagged ones keep theirs.
            out = Measure(font, chars, s, rect.width, wrap, sc);
            if (Fitting(out.lines, rect.height, spacing) < out.lines.size()) return false;
            // Wrapped lines are broken to the width, so the width is checked only when lines run
            // on.
            return wrap || out.maxWidth <= rect.width + 0.01f;
        };
        Measured trial;
        if (fits(hi, trial)) {
            size = hi;
            m = std::move(trial);
        } else {
            size = lo;
            // Binary search for the largest fitting size, which takes for granted that sizes below
            // a fitting one fit too. For 10 to 40, after 40 fails it tries 24, then 32 or 16. If
            // none fits, the lower limit stays.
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
            // trial holds the last size tried, which need not be the one chosen, so the chosen
            // size is measured again.
            m = Measure(font, chars, size, rect.width, wrap, sc);
        }
    } else {
        m = Measure(font, chars, size, rect.width, wrap, sc);
    }
    fontSizeUsed_ = size;
    totalLineCount_ = static_cast<int>(m.lines.size());
    const std::size_t shown = truncate ? Fitting(m.lines, rect.height, spacing) : m.lines.size();

    // Where each character sits: its box, the pen before and after it, its line.
    struct Pos {
        float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        float before = 0, after = 0;
        int line = 0;
        // Only Glyph gets texture coordinates. Square has a box with area but zero coordinates;
        // Flat has no height and serves spaces and line breaks.
        enum Kind : std::uint8_t { Flat, Glyph, Square } kind = Flat;
    };
    // The first character of the first hidden line. For "ab\ncd" with one line shown it is 3, so
    // the line feed still belongs to the shown part.
    const std::size_t limitChar = shown == 0 ? 0 : (shown < m.lines.size() ? m.lines[shown].begin : chars.size());
    std::vector<Pos> pos(limitChar);
    std::vector<float> lineEnd(shown, 0.0f);
    const int a = static_cast<int>(settings.textAnchor);
    const float hAlign = (a % 3) * 0.5f, vAlign = (a / 3) * 0.5f;
    const float blockH = BlockHeight(m.lines, shown, spacing);
    // vAlign is 0 for the top row, 0.5 for the middle and 1 for the bottom. A block of 40 in a
    // height of 100 starts 30 below the top when centred; a block taller than the rectangle sticks
    // out equally at both ends.
    const float top = rect.yMax() - (rect.height - blockH) * vAlign;
    float used = 0;
    float minX = 1e30f, maxX = -1e30f;
    const Color base = settings.color;
    for (std::size_t k = 0; k < shown; ++k) {
        const Line& line = m.lines[k];
        const float lineTop = top - used;
        const float baseline = lineTop - line.ascent;
        float pen = rect.xMin() + (rect.width - line.width) * hAlign;
        minX = std::min(minX, pen);
        maxX = std::max(maxX, pen + line.width);
        UILineInfo info;
        info.topY = lineTop;
        info.height = line.height;
        info.baseline = baseline;
        info.startCharIdx = static_cast<int>(line.begin < chars.size() ? chars[line.begin].source : parsed.characterCount);
        // The first visible character may follow an opening tag, so the first line is made to
        // start at 0 to include it.
        if (k == 0) info.startCharIdx = 0;
        lines_.push_back(info);
        for (std::size_t i = line.begin; i < line.end && i < limitChar; ++i) {
            const Char& c = chars[i];
            Pos& p = pos[i];
            p.line = static_cast<int>(k);
            p.y0 = p.y1 = baseline;
            if (c.cp == '\r') {
                p.before = p.after = p.x0 = p.x1 = pen;
                continue;
            }
            if (c.quad > 0.0f) {
                const float q = c.quad * sc.factor;
                p.kind = Pos::Square;
                p.before = p.x0 = pen;
                pen += q;
                p.after = p.x1 = pen;
                p.y1 = baseline + q;
                continue;
            }
            const int gs = sc.Px(SizeOf(c, size));
            const Font::Glyph& g = font.GetGlyph(c.cp, gs, c.style);
            // Must match the kerning test in Advance, or the pen would end somewhere other than
            // the line width used for alignment.
            if (i > line.begin && chars[i - 1].quad <= 0.0f && sc.Px(SizeOf(chars[i - 1], size)) == gs)
                pen += font.Kerning(chars[i - 1].cp, c.cp, gs);
            p.before = pen;
            const float adv = c.cp == '\t' ? font.GetGlyph(' ', gs, c.style).advance * 4.0f : g.advance;
            // Spaces and control characters move the pen but produce no glyph, so they are not
            // requested from the font either.
            if (!IsSpace(c.cp) && c.cp >= 0x20) {
                PlacedGlyph pg;
                pg.codepoint = c.cp;
                pg.font = g.source;
                pg.pixelSize = gs;
                pg.style = c.style;
                pg.origin = {pen, baseline};
                // Corners run lower left, upper left, upper right, lower right, which is not the
                // order SetQuad uses.
                pg.box = {Vector2{pen + g.minX, baseline + g.minY}, Vector2{pen + g.minX, baseline + g.maxY},
                          Vector2{pen + g.maxX, baseline + g.maxY}, Vector2{pen + g.maxX, baseline + g.minY}};
                pg.color = c.hasColor ? c.color : base;
                glyphs_.push_back(pg);
                // Stays parallel to glyphs_: entry n is the position in the text of glyph n.
                glyphChars_.push_back(c.source);
                p.kind = Pos::Glyph;
                p.x0 = pen + g.minX;
                p.x1 = pen + g.maxX;
                p.y0 = baseline + g.minY;
                p.y1 = baseline + g.maxY;
                pen += adv;
            } else {
                p.x0 = pen;
                pen += adv;
                p.x1 = pen;
            }
            p.after = pen;
        }
        lineEnd[k] = pen;
        used += line.height * spacing;
    }
    // Without a shown line minX and maxX still hold their starting values, so the bounds stay
    // empty.
    if (shown > 0) bounds_ = {minX, top - blockH, maxX - minX, blockH};
    // Characters between the lines (line breaks, spaces dropped at a wrap): at the end of the
    // line before them.
    for (std::size_t k = 0; k < shown; ++k) {
        const std::size_t from = m.lines[k].end;
        const std::size_t to = k + 1 < m.lines.size() ? std::min(m.lines[k + 1].begin, limitChar) : limitChar;
        for (std::size_t i = from; i < to; ++i) {
            Pos& p = pos[i];
            p.line = static_cast<int>(k);
            p.before = p.after = p.x0 = p.x1 = lineEnd[k];
            p.y0 = p.y1 = lines_[k].baseline;
        }
    }

    // Vertices in the text's order, markup included.
    const std::uint32_t limitSource =
        shown == 0 ? 0 : (limitChar < chars.size() ? chars[limitChar].source : parsed.characterCount);
    // One quad for each character of the text up to the cut, and one closing quad. "<b>a</b>" has
    // 8 characters and so 36 vertices, with those of 'a' at 12 to 15.
    verts_.resize(4 * static_cast<std::size_t>(limitSource) + 4);
    chars_.resize(limitSource);
    // A place for tags without a visible neighbour: the start of the first line, or the left edge
    // when no line is shown.
    const float firstPen = shown > 0 ? rect.xMin() + (rect.width - m.lines[0].width) * hAlign : rect.xMin();
    const float firstBaseline = shown > 0 ? lines_[0].baseline : top;
    auto lineTopOf = [&](int line) { return shown > 0 ? lines_[static_cast<std::size_t>(line)].topY : top; };
    for (std::size_t i = 0; i < limitChar; ++i) {
        const Char& c = chars[i];
        const Pos& p = pos[i];
        // Indexed by position in the text, not by i. The gaps this leaves belong to consumed tags
        // and are filled by the next loop.
        UIVertex* v = &verts_[4 * static_cast<std::size_t>(c.source)];
        SetQuad(v, p.x0, p.x1, p.y0, p.y1, c.hasColor ? c.color : base, p.kind == Pos::Glyph);
        UICharInfo& ci = chars_[c.source];
        ci.cursorPos = {p.before, lineTopOf(p.line)};
        ci.charWidth = p.after - p.before;
        ci.line = p.line;
    }
    for (const RichText::Markup& mk : parsed.markup) {
        float x = firstPen, y = firstBaseline;
        int line = 0;
        // An opening tag sits at the pen before the next character. A closing tag, or an opening
        // one with no shown character after it, sits after the previous one. In "<b>a</b>" both
        // take their place from 'a', one on each side.
        const bool withNext = !mk.closing && mk.charIndex < limitChar;
        if (withNext) {
            const Pos& p = pos[mk.charIndex];
            x = p.before;
            y = lines_.empty() ? top : lines_[static_cast<std::size_t>(p.line)].baseline;
            line = p.line;
        } else if (mk.charIndex > 0 && mk.charIndex - 1 < limitChar) {
            const Pos& p = pos[mk.charIndex - 1];
            x = p.after;
            y = lines_.empty() ? top : lines_[static_cast<std::size_t>(p.line)].baseline;
            line = p.line;
        } else if (mk.charIndex >= limitChar && limitChar > 0) {
            const Pos& p = pos[limitChar - 1];
            x = p.after;
            y = lines_[static_cast<std::size_t>(p.line)].baseline;
            line = p.line;
        }
        // Stops at limitSource because a tag may reach into the truncated part, for which there
        // are no vertices.
        for (std::uint32_t s = mk.begin; s < mk.end && s < limitSource; ++s) {
            SetQuad(&verts_[4 * static_cast<std::size_t>(s)], x, x, y, y, base, false);
            chars_[s].cursorPos = {x, lineTopOf(line)};
            chars_[s].charWidth = 0;
            chars_[s].line = line;
        }
    }
    {
        // The closing quad marks the end of the shown text: the pen after its last character.
        float x = firstPen, y = firstBaseline;
        if (limitChar > 0) {
            const Pos& p = pos[limitChar - 1];
            x = p.after;
            y = lines_[static_cast<std::size_t>(p.line)].baseline;
        }
        SetQuad(&verts_[4 * static_cast<std::size_t>(limitSource)], x, x, y, y, base, false);
    }

    // The glyphs the text draws go into the font's atlas (which may report that they cannot).
    std::vector<Font::GlyphUse> uses;
    uses.reserve(glyphs_.size());
    for (const PlacedGlyph& p : glyphs_) uses.push_back({p.codepoint, p.pixelSize, p.style});
    // Repeated glyphs are passed repeatedly. A Populate call with unchanged input returns before
    // reaching this, so Invalidate is needed to request them again.
    font.RequestCharacters(uses);
}

}  // namespace engine
