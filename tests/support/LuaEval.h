#pragma once
// The value of a Lua expression as text, for the tests of script bindings. Header-only: the
// tests that use it link the binding layer already.
#include <lua.hpp>

#include <string>

#include "engine/script/LuaState.h"

namespace testsupport {

// tostring(expr) evaluated in lua (chunk "=test"), or "" when it gives no text. A Lua error
// is raised as DoString raises it.
inline std::string LuaEval(engine::script::LuaState& lua, const std::string& expr) {
    lua.DoString("__result = tostring(" + expr + ")", "=test");
    lua_State* L = lua.L();
    lua_getglobal(L, "__result");
    const char* text = lua_tostring(L, -1);
    std::string out = text ? text : "";
    lua_pop(L, 1);
    return out;
}

}  // namespace testsupport
