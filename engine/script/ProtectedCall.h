#pragma once
// The one way the host calls into Lua. The function and its nargs arguments are on top of the
// stack; on success nresults results replace them (LUA_MULTRET for all). On failure the stack
// is back to what it was below the function and a LuaError is thrown whose message keeps the
// script's file and line and whose traceback is the Lua stack at the point of the error.
#include <lua.hpp>

namespace engine::script {

void ProtectedCall(lua_State* L, int nargs, int nresults);

// Loads a chunk as a function on the stack; throws LuaError with the parser's message on a
// syntax error. mode as Lua's load takes it: "t" text only (the default), "b" LuaJIT bytecode
// only, "bt" either. Bytecode is never checked by the VM: allow it only for code that the app
// itself ships (see LuaChunk::bytecodeAllowed).
void LoadChunk(lua_State* L, const char* data, size_t size, const char* chunkName, const char* mode = "t");

namespace detail {
// The call itself, with the layer's message handler already at index handler (below the
// function): ProtectedCall's path for callers that pushed the handler first. The handler is
// removed; results and errors as ProtectedCall.
void CallWithHandler(lua_State* L, int handler, int nargs, int nresults);
// Turns the error object on top (left by a failed lua_pcall with the layer's message handler)
// into a LuaError; pops it.
[[noreturn]] void ThrowCallError(lua_State* L, int status);
}  // namespace detail

}  // namespace engine::script
