#pragma once
// JSON values keep the order of their keys, as maps read from files and servers are
// enumerated in file order.
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

using Json = nlohmann::ordered_json;

// The text form of a JSON value: strings without quotes, null as the empty text, everything
// else as compact JSON (numbers, booleans, nested maps and lists).
inline std::string JsonText(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return std::string();
    return v.dump();
}

}  // namespace engine
