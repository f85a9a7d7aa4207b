/*
 * Decodes, checks, cleans and edits UTF-8 text by code points. SequenceAt is the one judge of what
 * is valid, and the other readers walk the text with it; Append is its counterpart for writing.
 * Where it returns 0, the walkers that carry on step a single byte, so they always move forward
 * and agree on how invalid text is counted.
 */
#include "engine/core/Utf8.h"

namespace engine {

// Takes the payload bits of the lead byte and shifts in six more per continuation byte: E2 82 AC
// gives 2, then 0x82, then 0x20AC. The codepoint output is written only on success.
std::size_t Utf8::SequenceAt(std::string_view s, std::size_t i, std::uint32_t* codepoint) {
    if (i >= s.size()) return 0;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n;
    std::uint32_t cp;
    std::uint32_t min;
    if (c < 0x80) {
        if (codepoint) *codepoint = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // min is the smallest value that needs n bytes, so overlong forms fail here: C0 80 decodes to
    // 0, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (codepoint) *codepoint = cp;
    return n;
}

std::string Utf8::Sanitize(std::string_view s, bool dropControls, bool* replaced) {
    std::string out;
    out.reserve(s.size());
    bool changed = false;
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = SequenceAt(s, i, &cp);
        if (n == 0) {
            out += Replacement;
            changed = true;
            // Only one byte is skipped, so that a valid sequence right after a bad byte is still
            // found. A cut E2 82 at the end therefore becomes two replacement characters.
            ++i;
            continue;
        }
        if (dropControls && (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F))) {
            changed = true;
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    if (replaced) *replaced = changed;
    return out;
}

bool Utf8::IsValid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = SequenceAt(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::size_t Utf8::Length(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const std::size_t n = SequenceAt(s, i);
        i += n == 0 ? 1 : n;
    }
    return count;
}

// Steps exactly as Length does, so a count taken from Length gives the whole text, invalid bytes
// included.
std::size_t Utf8::PrefixBytes(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < count && i < s.size(); ++k) {
        const std::size_t n = SequenceAt(s, i);
        i += n == 0 ? 1 : n;
    }
    return i;
}

bool Utf8::PopBack(std::string& s) {
    if (s.empty()) return false;
    // Step back over continuation bytes to the start of the last sequence (at most 3).
    std::size_t start = s.size() - 1;
    for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++k) --start;
    // The sequence must reach exactly to the end. For "a" followed by a stray 80, start lands on
    // "a", whose length 1 is not the remaining 2, so only the stray byte goes.
    if (SequenceAt(s, start) != s.size() - start) start = s.size() - 1;  // not a whole sequence: one byte
    s.erase(start);
    return true;
}

// The branches use the same bounds as the min values in SequenceAt, so what is appended reads back
// as valid. U+00E9 becomes C3 A9.
void Utf8::Append(std::string& s, std::uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        s += Replacement;
    } else if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace engine
