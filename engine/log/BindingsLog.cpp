/*
 * Exposes three static log functions to Lua, which all go through WriteLog and differ only in the
 * log type they pass.
 */
#include "engine/log/BindingsLog.h"

#include <exception>
#include <string>

#include "engine/log/Log.h"
#include "engine/script/Class.h"

namespace engine {

namespace {

struct DebugClass {};

int WriteLog(lua_State* L, LogType type) {
    // Pads a missing argument with nil and drops extra ones, which fixes the stack layout: 1 is
    // the argument, 2 its tostring result, 3 the traceback.
    lua_settop(L, 1);
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    // Level 1 leaves out this C function, so the trace begins at its caller.
    luaL_traceback(L, L, nullptr, 1);
    {
        size_t n = 0, m = 0;
        const char* text = lua_tolstring(L, 2, &n);
        const char* trace = lua_tolstring(L, 3, &m);
        try {
            // Passing the lengths keeps zero bytes inside a Lua string; 3 is the length of "nil".
            Log::Write(type, std::string(text ? text : "nil", text ? n : 3), std::string(trace ? trace : "", trace ? m : 0));
        } catch (const std::exception&) {
            // A failing log handler does not fail the script.
        }
    }
    return 0;
}
int DebugLog(lua_State* L) { return WriteLog(L, LogType::Log); }
int DebugLogWarning(lua_State* L) { return WriteLog(L, LogType::Warning); }
int DebugLogError(lua_State* L) { return WriteLog(L, LogType::Error); }

}  // namespace

void BindLog(engine::script::LuaState& lua) {
    engine::script::Class<DebugClass>(lua, "Engine.Debug")
        .StaticMethod<&DebugLog>("Log")
        .StaticMethod<&DebugLogWarning>("LogWarning")
        .StaticMethod<&DebugLogError>("LogError");
}

}  // namespace engine
