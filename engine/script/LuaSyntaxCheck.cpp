#include "engine/script/LuaSyntaxCheck.h"

#include <lua.hpp>

#include <new>

namespace engine::script {

LuaSyntaxCheck::LuaSyntaxCheck() {
    L_ = luaL_newstate();
    if (!L_) throw std::bad_alloc();
}

LuaSyntaxCheck::~LuaSyntaxCheck() { lua_close(L_); }

std::string LuaSyntaxCheck::Check(std::string_view text, const std::string& name) {
    if (!text.empty() && static_cast<unsigned char>(text.front()) == 0x1b)
        return name + ": LuaJIT bytecode is refused (the app loads downloaded scripts as text only)";
    // Lua cuts a chunk name to 60 bytes ("...ssons/Letters.lua:4: ..."): the chunk gets a short
    // name, and the message the whole one.
    static constexpr std::string_view kChunk = "?";
    std::string message;
    if (luaL_loadbufferx(L_, text.data(), text.size(), "@?", "t") != 0) {
        const char* m = lua_tostring(L_, -1);
        message = m ? m : name + ": cannot be compiled";
        if (message.compare(0, kChunk.size() + 1, std::string(kChunk) + ":") == 0) message = name + message.substr(kChunk.size());
    }
    lua_settop(L_, 0);
    // The compiled functions are garbage at once; a full collection now and then keeps a check
    // of many large scripts in little memory.
    if (++checked_ % 64 == 0) lua_gc(L_, LUA_GCCOLLECT, 0);
    return message;
}

}  // namespace engine::script
