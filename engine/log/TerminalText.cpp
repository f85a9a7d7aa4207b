/*
 * Text is rewritten in up to two passes before it reaches a stream. StripMarkup takes out the
 * rich-text tags, after StripColor has taken out the colour ones, and EscapeInto then walks the
 * rest, copying what is printable and spelling out what could steer the screen. ForStream runs
 * both passes at a terminal and only the second elsewhere, and ForTerminal and Escape are narrower
 * ways in. Tags go first, so that a line break standing before a closing tag counts as trailing
 * and is trimmed. No state is kept between calls.
 */
#include "engine/log/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace engine {

namespace {

void AppendByte(std::string& out, unsigned char u) {
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02x", u);
    out += esc;
}

// Four digits are enough: the callers pass only 0x80 to 0x9f and the reordering characters, the
// highest being 0x2069.
void AppendCodePoint(std::string& out, std::uint32_t cp) {
    char esc[12];
    std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(cp));
    out += esc;
}

// The length of the UTF-8 sequence at `s[i]` and its code point, or 0 when it is not one
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF).
std::size_t DecodeUtf8(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t min;
    // 0xc0 and 0xc1 could only start overlong forms, and bytes above 0xf4 only code points past
    // the end of Unicode. `min` is the smallest code point that needs n bytes.
    if (b0 >= 0xc2 && b0 <= 0xdf) n = 2, cp = b0 & 0x1fu, min = 0x80;
    else if (b0 >= 0xe0 && b0 <= 0xef) n = 3, cp = b0 & 0x0fu, min = 0x800;
    else if (b0 >= 0xf0 && b0 <= 0xf4) n = 4, cp = b0 & 0x07u, min = 0x10000;
    else return 0;
    if (s.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: e4 b8 ad goes 0x4, 0x138, 0x4e2d.
        cp = (cp << 6) | (b & 0x3fu);
    }
    // The lead byte alone does not rule these out: e0 80 80 decodes to 0, below its minimum of
    // 0x800, and f4 90 80 80 to 0x110000.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return n;
}

bool ReordersText(std::uint32_t cp) { return (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069); }

// Escapes `text` into `out`; line breaks are written as `lineBreak` when it is given.
void EscapeInto(std::string& out, std::string_view text, const std::string* lineBreak) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            // With an indent of two spaces, "a\r\nb" becomes "a", a break, "  b". A carriage
            // return without a line feed is escaped even then, since it would send the cursor back
            // over the line.
            if (lineBreak && u == '\n') out += *lineBreak;
            else if (lineBreak && u == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                out += *lineBreak;
                ++i;
            } else if (u == '\t' || (u >= 0x20 && u != 0x7f)) out += static_cast<char>(u);
            else if (u == '\n') out += "\\n";
            else if (u == '\r') out += "\\r";
            else AppendByte(out, u);
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t n = DecodeUtf8(text, i, cp);
        if (n == 0) {
            // Only one byte is consumed, so decoding resumes right behind it: c3 41 gives \xc3 and
            // then A.
            AppendByte(out, u);
            ++i;
        } else if (cp <= 0x9f || ReordersText(cp)) {
            AppendCodePoint(out, cp);
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
}

// Only `s` is folded to lower case, so `word` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = s[at + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

}  // namespace

std::string TerminalText::Escape(std::string_view text) {
    std::string out;
    EscapeInto(out, text, nullptr);
    return out;
}

std::string TerminalText::StripColor(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            if (StartsWithNoCase(text, i, "</color>")) {
                i += 8;
                continue;
            }
            if (StartsWithNoCase(text, i, "<color=")) {
                // The search also stops at '<', so an unfinished tag does not swallow the text up
                // to the end of a later one. An empty value, `<color=>`, stays as text.
                const std::size_t end = text.find_first_of("<>", i + 7);
                if (end != std::string_view::npos && text[end] == '>' && end > i + 7) {
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

std::string TerminalText::StripMarkup(std::string_view text) {
    const std::string plain = StripColor(text);
    std::string out;
    out.reserve(plain.size());
    const std::string_view s = plain;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            bool dropped = false;
            for (std::string_view tag : {"<b>", "</b>", "<i>", "</i>", "</size>"}) {
                if (StartsWithNoCase(s, i, tag)) {
                    i += tag.size();
                    dropped = true;
                    break;
                }
            }
            if (dropped) continue;
            if (StartsWithNoCase(s, i, "<size=")) {
                std::size_t end = i + 6;
                while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
                // At least one digit and nothing but digits: `<size=20>` goes, `<size=>` and
                // `<size=1.5>` stay.
                if (end > i + 6 && end < s.size() && s[end] == '>') {
                    i = end + 1;
                    continue;
                }
            }
        }
        out += s[i++];
    }
    return out;
}

std::string TerminalText::ForTerminal(std::string_view text, std::string_view indent) { return ForStream(text, true, indent); }

std::string TerminalText::ForStream(std::string_view text, bool terminal, std::string_view indent) {
    const std::string plain = terminal ? StripMarkup(text) : std::string(text);
    std::string_view trimmed = plain;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.remove_suffix(1);
    // An empty indent keeps breaks as they are; Log::Write asks for that with stack traces.
    const std::string lineBreak = "\n" + std::string(indent);
    std::string out;
    EscapeInto(out, trimmed, &lineBreak);
    return out;
}

}  // namespace engine
