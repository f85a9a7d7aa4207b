#pragma once
// Typed calls into a Lua function, for host code of the binding layer and bindings files: each
// argument is pushed with its Stack<T> conversion (weak scene handles, bound objects of any
// registered class), and Invoke reads the first result back as R. The call goes through
// ProtectedCall like every call into Lua; a Lua error comes back as a LuaError.
#include <lua.hpp>

#include <string>
#include <type_traits>

#include "engine/core/Errors.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/ProtectedCall.h"
#include "engine/script/Stack.h"

namespace engine::script {

namespace detail {
template <class A>
void PushCallArg(lua_State* L, const A& a, int& n) {
    if constexpr (std::is_same_v<A, Spread>) {
        luaL_checkstack(L, static_cast<int>(a.values.size()) + 1, "too many arguments");
        for (const auto& v : a.values) Stack<engine::Value>::Push(L, v);
        n += static_cast<int>(a.values.size());
    } else {
        StackOf<A>::Push(L, a);
        ++n;
    }
}
}  // namespace detail

// Calls f with args; R is the type of its first result (void: none).
template <class R, class... A>
R Invoke(const LuaFunctionRef& f, const A&... args) {
    lua_State* L = f.State();
    if (!L) throw engine::InvalidOperationError("the Lua function has been released");
    struct TopGuard {
        lua_State* L;
        int top;
        ~TopGuard() { lua_settop(L, top); }
    } guard{L, lua_gettop(L)};
    f.Push(L);
    int n = 0;
    (detail::PushCallArg(L, args, n), ...);
    ProtectedCall(L, n, std::is_void_v<R> ? 0 : 1);
    if constexpr (!std::is_void_v<R>) {
        if (!StackOf<R>::Is(L, -1)) {
            throw engine::InvalidCastError("a Lua callback returned " + detail::TypeNameAt(L, -1) + " where " +
                                           StackOf<R>::Expected(L) + " was expected");
        }
        return StackOf<R>::Get(L, -1);
    }
}

// Calls f with args and discards its results.
template <class... A>
void Call(const LuaFunctionRef& f, const A&... args) {
    Invoke<void>(f, args...);
}

}  // namespace engine::script
