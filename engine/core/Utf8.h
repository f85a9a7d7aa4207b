#pragma once
// UTF-8 texts typed by a person or handed over by an input method: checked and cleaned before
// they reach a text, counted and shortened by whole characters (code points), never by bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class Utf8 {
public:
    // U+FFFD, what an invalid sequence becomes.
    static constexpr std::string_view Replacement = "\xEF\xBF\xBD";

    // The text with every byte that does not start a valid sequence (a stray continuation
    // byte, a cut sequence, an overlong form, a surrogate, a value past U+10FFFF) replaced by
    // U+FFFD, and with control characters (C0, DEL, C1) dropped when dropControls is set.
    // replaced (when given) tells whether anything was replaced or dropped.
    static std::string Sanitize(std::string_view text, bool dropControls = true, bool* replaced = nullptr);
    // Whether the text is valid UTF-8 throughout.
    static bool IsValid(std::string_view text);
    // The number of code points of a valid text (each invalid byte counts as one).
    static std::size_t Length(std::string_view text);
    // The byte length of the first count code points (the whole text when it has fewer).
    static std::size_t PrefixBytes(std::string_view text, std::size_t count);
    // Removes the last code point (a whole sequence); false when the text was empty.
    static bool PopBack(std::string& text);
    // Appends a code point (invalid ones as U+FFFD).
    static void Append(std::string& text, std::uint32_t codepoint);
    // The length of the valid sequence at text[i], or 0 when none starts there.
    static std::size_t SequenceAt(std::string_view text, std::size_t i, std::uint32_t* codepoint = nullptr);
};

}  // namespace engine
