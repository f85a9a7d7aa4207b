/*
 * Turns UTF-8 text with optional tags into a list of styled characters, and offers the color and
 * UTF-8 helpers that go with it. Parse and ParseMarked both run ParseInto, which decodes the bytes
 * to code points, walks them once and keeps the open tags on a stack; a tag it can't accept stays
 * in the output as plain text. ParseMarked also accepts quad tags and records where the markup
 * lay. Positions count code points of the source, tags included, not bytes. DecodeUtf8 and
 * SequenceAt apply the same rules for a well-formed sequence and must change together, or
 * CountCharacters and ValidUtf8 would disagree with the parser.
 */
#include "engine/ui/RichText.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace engine {

namespace {

// Code points of UTF-8 text; every byte that does not begin a well-formed sequence becomes
// U+FFFD. Overlong forms (an overlong "<" would open a tag), surrogates and values past
// U+10FFFF are not well formed: no font has them, and they are no characters.
std::vector<std::uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<std::uint32_t> out;
    // Each code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        // The smallest value that needs n bytes; anything lower is an overlong form. C0 BC decodes
        // to 0x3C ("<"), which is below 0x80, and is refused.
        std::uint32_t min = 0;
        int n = 0;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; min = 0x10000; }
        // n is still 0 for a stray continuation byte or a byte from 0xF8 up; the second test
        // catches a sequence cut off by the end of the text.
        if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        // Only the first byte is given up, so the bytes after it are tried afresh: E4 B8 41 gives
        // U+FFFD, U+FFFD, "A", and the good letter is not swallowed.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// Takes "#" with six or eight hex digits in either case; out is written only on success. "#FF8000"
// gives 255, 128, 0 and so about (1, 0.502, 0), with alpha 1 from the preset 255.
bool ParseHexColor(std::string_view v, Color& out) {
    if (v.empty() || v[0] != '#') return false;
    v.remove_prefix(1);
    if (v.size() != 6 && v.size() != 8) return false;
    unsigned vals[4] = {0, 0, 0, 255};
    for (std::size_t k = 0; k < v.size() / 2; ++k) {
        unsigned x = 0;
        for (int j = 0; j < 2; ++j) {
            char ch = v[2 * k + static_cast<std::size_t>(j)];
            x <<= 4;
            if (ch >= '0' && ch <= '9') x |= static_cast<unsigned>(ch - '0');
            else if (ch >= 'a' && ch <= 'f') x |= static_cast<unsigned>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F') x |= static_cast<unsigned>(ch - 'A' + 10);
            else return false;
        }
        vals[k] = x;
    }
    out = {vals[0] / 255.0f, vals[1] / 255.0f, vals[2] / 255.0f, vals[3] / 255.0f};
    return true;
}

// Compares exactly, so callers pass the name in lower case. out keeps its value when the name is
// not in the table.
bool NamedColor(std::string_view n, Color& out) {
    struct Named { const char* name; Color c; };
    static const Named names[] = {
        {"black", {0, 0, 0, 1}}, {"white", {1, 1, 1, 1}}, {"red", {1, 0, 0, 1}}, {"green", {0, 0.5f, 0, 1}},
        {"lime", {0, 1, 0, 1}}, {"blue", {0, 0, 1, 1}}, {"yellow", {1, 1, 0, 1}}, {"cyan", {0, 1, 1, 1}},
        {"aqua", {0, 1, 1, 1}}, {"magenta", {1, 0, 1, 1}}, {"fuchsia", {1, 0, 1, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.647f, 0, 1}}, {"purple", {0.5f, 0, 0.5f, 1}},
        {"brown", {0.647f, 0.165f, 0.165f, 1}}, {"navy", {0, 0, 0.5f, 1}}, {"olive", {0.5f, 0.5f, 0, 1}},
        {"teal", {0, 0.5f, 0.5f, 1}}, {"silver", {0.75f, 0.75f, 0.75f, 1}}, {"maroon", {0.5f, 0, 0, 1}},
        {"darkblue", {0, 0, 0.627f, 1}}, {"lightblue", {0.678f, 0.847f, 0.902f, 1}},
    };
    for (const auto& c : names)
        if (n == c.name) {
            out = c.c;
            return true;
        }
    return false;
}

// A <quad ...> tag's size attribute (the text after "quad"), or 0 when it has none that is a
// number in (0, Font::kMaxSize].
float QuadSize(std::string_view attrs) {
    std::size_t k = 0;
    float size = 0.0f;
    bool sawSize = false;
    auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    while (k < attrs.size()) {
        while (k < attrs.size() && (space(attrs[k]) || attrs[k] == '/')) ++k;
        if (k >= attrs.size()) break;
        std::size_t nameBegin = k;
        while (k < attrs.size() && attrs[k] != '=' && !space(attrs[k]) && attrs[k] != '/') ++k;
        std::string_view name = attrs.substr(nameBegin, k - nameBegin);
        while (k < attrs.size() && space(attrs[k])) ++k;
        std::string_view value;
        if (k < attrs.size() && attrs[k] == '=') {
            ++k;
            while (k < attrs.size() && space(attrs[k])) ++k;
            if (k < attrs.size() && (attrs[k] == '"' || attrs[k] == '\'')) {
                const char q = attrs[k++];
                std::size_t b = k;
                while (k < attrs.size() && attrs[k] != q) ++k;
                // Gives up the whole tag, even if a valid size came earlier.
                if (k >= attrs.size()) return 0.0f;  // an unclosed quote: not a tag
                value = attrs.substr(b, k - b);
                ++k;
            } else {
                std::size_t b = k;
                while (k < attrs.size() && !space(attrs[k]) && attrs[k] != '/') ++k;
                value = attrs.substr(b, k - b);
            }
        }
        if (name == "size") {
            // strtof needs a terminated string, which a view into the tag is not.
            std::string v(value);
            char* end = nullptr;
            float f = v.empty() ? 0.0f : std::strtof(v.c_str(), &end);
            // The number must fill the whole value, so "20px" fails. Writing the test as !(f > 0)
            // also refuses NaN, and the upper bound refuses infinity. One bad size rejects the tag
            // at once; of several good ones the last counts.
            if (v.empty() || !end || *end != '\0' || !(f > 0.0f) || f > static_cast<float>(Font::kMaxSize)) return 0.0f;
            size = f;
            sawSize = true;
        }
    }
    return sawSize ? size : 0.0f;
}

// The reverse of DecodeUtf8, used to rebuild a tag's text. It doesn't check cp, since what
// DecodeUtf8 returns is already in range and free of surrogates. U+4E2D becomes E4 B8 AD.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr std::size_t kMaxTag = 64;        // <b>, <size=N>, <color=...>
constexpr std::size_t kMaxQuadTag = 1024;  // <quad ...> with its attributes

// Each code point outside an accepted tag yields one Char, with source as its index among the code
// points. marked turns on quad tags and the markup list; the other tags are read alike in both
// modes.
void ParseInto(const std::string& text, bool rich, FontStyle baseStyle, bool marked, RichText::Parsed& result) {
    using Char = RichText::Char;
    std::vector<std::uint32_t> cps = DecodeUtf8(text);
    result.characterCount = static_cast<std::uint32_t>(cps.size());
    std::vector<Char>& out = result.chars;
    out.reserve(cps.size());
    struct Frame { enum K { Bold, Italic, Size, Color } kind; int size; ::engine::Color color; };
    std::vector<Frame> stack;
    // The style in force now, worked out from the whole stack. Frames run from outermost to
    // innermost, so the inner size or color overwrites the outer one, and closing it brings the
    // outer one back. Bold and italic are bits added to baseStyle, so no tag can take away a style
    // the base has.
    auto current = [&]() {
        Char c;
        int style = static_cast<int>(baseStyle);
        for (const auto& f : stack) {
            if (f.kind == Frame::Bold) style |= 1;
            if (f.kind == Frame::Italic) style |= 2;
            if (f.kind == Frame::Size) c.size = f.size;
            if (f.kind == Frame::Color) {
                c.hasColor = true;
                c.color = f.color;
            }
        }
        c.style = static_cast<FontStyle>(style);
        return c;
    };
    // Removes the innermost open frame of kind k even when others were opened after it: in
    // "<b><i>x</b>y" the y stays italic. False when none is open, and the closing tag then shows
    // as text.
    auto closes = [&](Frame::K k) {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (it->kind == k) {
                // A reverse iterator's base is one element further on, so the next one's base is
                // the frame it points to.
                stack.erase(std::next(it).base());
                return true;
            }
        return false;
    };
    std::string tag;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (rich && cps[i] == '<') {
            std::size_t j = i + 1;
            tag.clear();
            bool ascii = true;
            const std::size_t limit = marked ? kMaxQuadTag : kMaxTag;
            // A quad's quoted attribute values may hold ">".
            std::uint32_t quote = 0;
            // Another "<" ends the scan, so in "a<b<i>" the first "<" is text and "<i>" still
            // opens. The limit bounds the work spent on a "<" that is never closed.
            while (j < cps.size() && (quote != 0 || (cps[j] != '>' && cps[j] != '<')) && j - i - 1 < limit) {
                if (cps[j] >= 0x80) {
                    if (!marked) break;
                    ascii = false;
                }
                // Inside a quoted value only the same quote character closes it; outside, a quote
                // opens one only in a tag that begins with "quad".
                if (marked && (quote != 0 ? cps[j] == quote : (cps[j] == '"' || cps[j] == '\'') && tag.rfind("quad", 0) == 0))
                    quote = quote != 0 ? 0 : cps[j];
                AppendUtf8(tag, cps[j++]);
            }
            if (j < cps.size() && cps[j] == '>') {
                bool handled = true;
                std::string lower = tag;
                for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                // The marked scan lets longer and non-ASCII tags through for the sake of quads.
                // This holds the other tags to the limits of the unmarked scan, so both modes
                // accept the same ones.
                const bool shortTag = ascii && tag.size() <= kMaxTag;
                if (marked && lower.rfind("quad", 0) == 0 &&
                    (lower.size() == 4 || lower[4] == ' ' || lower[4] == '\t' || lower[4] == '/' || lower[4] == '\n')) {
                    const float size = QuadSize(std::string_view(tag).substr(4));
                    if (size > 0.0f) {
                        Char c = current();
                        // U+FFFC, the object replacement character, stands in the output for the
                        // quad.
                        c.cp = 0xFFFC;
                        c.quad = size;
                        c.source = static_cast<std::uint32_t>(i);
                        out.push_back(c);
                        // The "<" itself counts as the quad's character, so the markup begins one
                        // after it. In "a<quad size=20>b" the quad has source 1, the markup covers
                        // 2 up to but not including 15, and b has source 15.
                        result.markup.push_back({static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(j + 1),
                                                 static_cast<std::uint32_t>(out.size()), true});
                        i = j;
                        continue;
                    }
                    handled = false;
                } else if (!shortTag) handled = false;
                else if (lower == "b") stack.push_back({Frame::Bold, 0, {}});
                else if (lower == "i") stack.push_back({Frame::Italic, 0, {}});
                else if (lower == "/b") handled = closes(Frame::Bold);
                else if (lower == "/i") handled = closes(Frame::Italic);
                else if (lower == "/size") handled = closes(Frame::Size);
                else if (lower == "/color") handled = closes(Frame::Color);
                else if (lower.rfind("size=", 0) == 0) {
                    char* end = nullptr;
                    long n = std::strtol(lower.c_str() + 5, &end, 10);
                    // An empty number parses as 0 and an overflowing one saturates, so the range
                    // test refuses both.
                    handled = end && *end == '\0' && n > 0 && n <= Font::kMaxSize;
                    if (handled) stack.push_back({Frame::Size, static_cast<int>(n), {}});
                } else if (lower.rfind("color=", 0) == 0) {
                    std::string v = tag.substr(6);
                    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
                    std::string lv = lower.substr(6);
                    if (lv.size() >= 2 && (lv.front() == '"' || lv.front() == '\'')) lv = lv.substr(1, lv.size() - 2);
                    Color c;
                    // Hex digits are accepted in either case, while names need the lowered copy.
                    handled = ParseHexColor(v, c) || NamedColor(lv, c);
                    if (handled) stack.push_back({Frame::Color, 0, c});
                } else {
                    handled = false;
                }
                if (handled) {
                    // For "<b>x</b>" this records 0 to 3 with no characters out yet, then 4 to 8
                    // with one out and the closing flag set.
                    if (marked)
                        result.markup.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j + 1),
                                                 static_cast<std::uint32_t>(out.size()), !lower.empty() && lower[0] == '/'});
                    i = j;
                    continue;
                }
            }
        }
        // Reached for ordinary characters and for a "<" whose tag was refused; only that "<" is
        // emitted here, and the rest of the failed tag follows character by character.
        Char c = current();
        // In rich text LiteralLessThan is shown as "<" but never opens a tag, because the test
        // above looks for the real "<" only.
        c.cp = rich && cps[i] == RichText::LiteralLessThan ? static_cast<std::uint32_t>('<') : cps[i];
        c.source = static_cast<std::uint32_t>(i);
        out.push_back(c);
    }
}

}  // namespace

// Accepts what a color tag takes, without quotes around it and with names in any case. out is left
// alone on failure.
bool RichText::ParseColor(std::string_view value, Color& out) {
    if (ParseHexColor(value, out)) return true;
    if (value.size() > kMaxTag) return false;
    std::string lower(value);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return NamedColor(lower, out);
}

std::vector<RichText::Char> RichText::Parse(const std::string& text, bool rich, FontStyle baseStyle) {
    Parsed p;
    ParseInto(text, rich, baseStyle, false, p);
    // A member of a local is not moved implicitly on return; without the move the vector would be
    // copied.
    return std::move(p.chars);
}

RichText::Parsed RichText::ParseMarked(const std::string& text, bool rich, FontStyle baseStyle) {
    Parsed p;
    ParseInto(text, rich, baseStyle, true, p);
    return p;
}

namespace {

// The length of the well-formed sequence at s[i], or 0 (as DecodeUtf8 reads it).
std::size_t SequenceAt(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    std::uint32_t cp = 0, min = 0;
    std::size_t n = 0;
    if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; min = 0x10000; }
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

// Equals the number of code points DecodeUtf8 would give, with a malformed byte counting as one
// and tags counted as written.
std::uint32_t RichText::CountCharacters(std::string_view text) {
    std::uint32_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = SequenceAt(text, i);
        i += n == 0 ? 1 : n;
        ++count;
    }
    return count;
}

// Replaces each malformed byte by U+FFFD, so the result has the same CountCharacters as the input,
// though it may be longer in bytes.
std::string RichText::ValidUtf8(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    bool changed = false;
    while (i < text.size()) {
        const std::size_t n = SequenceAt(text, i);
        if (n == 0) {
            // out stays empty until the first bad byte, then takes over the good text before it;
            // text with no bad byte is copied in one go at the end.
            if (!changed) {
                out.assign(text.substr(0, i));
                changed = true;
            }
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (changed) out.append(text.substr(i, n));
        i += n;
    }
    return changed ? out : std::string(text);
}

}  // namespace engine
