#pragma once
// Number parsing with the rules that the app's stored texts use: a signed 32-bit decimal
// integer, optionally surrounded by white space and preceded by a sign, as the whole text.
#include <cstdint>
#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

// The value, or nothing when the text is not such a number or lies outside the 32-bit range.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// Positional placeholders, as the app's stored patterns use them: "{0}" … "{9}" are replaced by
// the argument of that index, "{{" and "}}" stand for single braces. Any other brace, or an
// index without an argument, raises engine::FormatError naming the pattern.
std::string FormatPositional(std::string_view pattern, std::initializer_list<std::string_view> args);

// What a log line shows of outside text: the text itself when it has at most max bytes, else its
// first max bytes (never cutting a UTF-8 sequence) followed by "... (<n> bytes)".
std::string Excerpt(std::string_view text, std::size_t max = 200);

// A piece of outside input fit for a log line and a terminal: at most max bytes of it (not cut
// inside a UTF-8 sequence); control characters (C0, DEL and the C1 controls U+0080 to U+009F)
// and bytes that are not UTF-8 written as \xNN, byte by byte; "..." with the full size when it
// was cut.
std::string LogExcerpt(std::string_view text, std::size_t max = 160);

}  // namespace engine
