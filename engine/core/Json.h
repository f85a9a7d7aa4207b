#pragma once
// JSON values keep the order of their keys, as maps read from files and servers are
// enumerated in file order.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace engine {

using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects that JSON read from outside the program may have
// (files, server answers, HTTP bodies, texts handed over by scripts). The parser itself does
// not recurse, but copying, printing, walking and handing a value to Lua do; the bound keeps
// all of them far from the end of the stack. Templates nest two levels per scene-object
// level (node, "children"), so their 128 levels fit well below it.
inline constexpr int kMaxJsonDepth = 512;

// Parses text as one JSON value. Returns a discarded value (is_discarded()) when the text is
// not JSON or nests arrays and objects deeper than kMaxJsonDepth; the deep text is refused
// while it is read, before any value of that depth exists.
Json ParseJson(std::string_view text);
Json ParseJson(std::span<const std::uint8_t> bytes);

// The text form of a JSON value: strings without quotes, null as the empty text, everything
// else as compact JSON (numbers, booleans, nested maps and lists).
inline std::string JsonText(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return std::string();
    return v.dump();
}

}  // namespace engine
