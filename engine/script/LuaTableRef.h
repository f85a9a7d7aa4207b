#pragma once
// A host-side reference to a Lua table (for example the call object of a Lua listener).
#include <string>

#include "engine/script/LuaReference.h"

namespace engine::script {

class LuaTableRef : public LuaReference {
public:
    LuaTableRef() = default;
    LuaTableRef(std::nullptr_t) {}
    // The table at idx of L (nil gives an absent reference).
    LuaTableRef(lua_State* L, int idx) : LuaReference(L, idx) {}

    friend bool operator==(const LuaTableRef& a, const LuaTableRef& b) { return Same(a, b); }
    friend bool operator!=(const LuaTableRef& a, const LuaTableRef& b) { return !Same(a, b); }
};

}  // namespace engine::script
