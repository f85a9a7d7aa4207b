#pragma once
// An enumeration for the scripts: a table of its numbers under a module path,
//   Enum<ResLoadType>(state, "Framework.ResLoadType")
//       .Value("Synchronize", ResLoadType::Synchronize)
//       .Value("Asynchronize", ResLoadType::Asynchronize);
// so that Framework.ResLoadType.Asynchronize == 1. Enumeration parameters take these numbers.
#include <lua.hpp>

#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Errors.h"
#include "engine/script/LuaState.h"

namespace engine::script {

namespace detail {
// Leaves the table at path (created when missing) on the stack.
void PushEnumTable(lua_State* L, std::string_view path);
}

template <class E>
class Enum {
public:
    Enum(LuaState& state, std::string_view path) : L_(state.L()), path_(path) {}

    Enum& Value(const char* name, E value) {
        detail::PushEnumTable(L_, path_);
        lua_pushnumber(L_, static_cast<lua_Number>(static_cast<long long>(value)));
        lua_setfield(L_, -2, name);
        lua_pop(L_, 1);
        return *this;
    }

private:
    lua_State* L_;
    std::string path_;
};

// For the setters of enumerations whose values run from first to last: the value, or
// engine::ArgumentOutOfRangeError naming it ("99 is not an Engine.TextAnchor (0 to 8)"), so that
// a script's stray number is an error at the assignment rather than a text drawn off screen.
template <class E>
E InRange(E value, E first, E last, std::string_view enumName) {
    using U = std::underlying_type_t<E>;
    const auto v = static_cast<long long>(static_cast<U>(value));
    const auto a = static_cast<long long>(static_cast<U>(first)), b = static_cast<long long>(static_cast<U>(last));
    if (v < a || v > b)
        throw ArgumentOutOfRangeError(std::to_string(v) + " is not an " + std::string(enumName) + " (" + std::to_string(a) +
                                      " to " + std::to_string(b) + ")");
    return value;
}

}  // namespace engine::script
