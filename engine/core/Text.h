#pragma once
// Number parsing with the rules that the app's stored texts use: a signed 32-bit decimal
// integer, optionally surrounded by white space and preceded by a sign, as the whole text.
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// The value, or nothing when the text is not such a number or lies outside the 32-bit range.
std::optional<std::int32_t> ParseInt32(std::string_view text);

}  // namespace engine
