/*
 * Parses integers strictly, fills numbered placeholders and shortens outside text for messages and
 * logs. The functions keep no state between calls; bad numbers come back as an empty optional,
 * while bad patterns throw. Both excerpt functions step back from the cut to the start of a UTF-8
 * sequence, and LogExcerpt also checks each sequence with Utf8Length to decide between copying and
 * escaping.
 */
#include "engine/core/Text.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/core/Errors.h"

namespace engine {

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Blank text and a lone sign both end up empty here. White space after the sign, as in "- 5",
    // is refused by the digit check below.
    if (text.empty()) return std::nullopt;
    // One more than the largest int32, 2147483648, because the sign is applied only after the
    // digits: "-2147483648" must get through the loop.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at every digit, so value * 10 stays far inside 64 bits however long the text is.
        if (value > limit) return std::nullopt;
    }
    if (negative) value = -value;
    // Catches 2147483648 without a minus sign, the one value the loop lets through that does not
    // fit.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Works in one pass from left to right, and inserted arguments are not scanned again, so braces
// inside them come out as they are. With the argument "a", the pattern "{{{0}}}" gives "{a}": the
// first two braces make one, then the placeholder is replaced, then the last two make one.
std::string FormatPositional(std::string_view pattern, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> list(args);
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '{') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
                out += '{';
                ++i;
            } else if (i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' && pattern[i + 1] <= '9' &&
                       static_cast<std::size_t>(pattern[i + 1] - '0') < list.size()) {
                out += list[static_cast<std::size_t>(pattern[i + 1] - '0')];
                i += 2;
            } else {
                throw FormatError("bad placeholder in the pattern \"" + std::string(pattern) + "\"");
            }
        } else if (c == '}') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
                out += '}';
                ++i;
            } else {
                throw FormatError("unmatched \"}\" in the pattern \"" + std::string(pattern) + "\"");
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string Excerpt(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    // The text is longer than max here, so text[cut] exists. For the three bytes of "aé" and max
    // 2, text[2] is a continuation byte, cut goes back to 1 and the result is "a... (3 bytes)".
    std::size_t cut = max;
    // Back to the start of a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

namespace {
// The length of the well-formed UTF-8 sequence at text[i] (overlong forms, surrogates and code
// points past U+10FFFF are not), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    // Narrowing the second byte is enough to refuse overlong forms (after E0 and F0), surrogates
    // (after ED) and values past U+10FFFF (after F4) without computing the code point.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, low = 0xA0;
    else if (c == 0xED) n = 3, high = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, low = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, high = 0x8F;
    else return 0;
    // The length test has to come first: it keeps b(i + 1) from reading past the end.
    if (i + n > text.size() || b(i + 1) < low || b(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    return n;
}
}  // namespace

// The limit counts bytes of input, not of output: an escaped byte takes four characters, so the
// result can be over four times max long.
std::string LogExcerpt(std::string_view text, std::size_t max) {
    std::size_t end = std::min(max, text.size());
    if (end < text.size())
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string out;
    out.reserve(end + 16);
    static const char* hex = "0123456789abcdef";
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < end;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) escape(c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A sequence cut by the excerpt's end, or bytes that are no UTF-8, are escaped byte by
        // byte; so are the C1 controls (U+0080 to U+009F), which terminals obey as ESC sequences.
        const std::size_t n = Utf8Length(text.substr(0, end), i);
        // A nonzero n guarantees that text[i + 1] exists. C2 leads U+0080 to U+00BF, and a second
        // byte below A0 marks the C1 half: C2 9B is written as \xc2\x9b, while C2 A9 is copied.
        if (n == 0 || (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) {
            const std::size_t bytes = n == 0 ? 1 : n;
            for (std::size_t k = 0; k < bytes; ++k) escape(static_cast<unsigned char>(text[i + k]));
            i += bytes;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    if (end < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace engine
