#pragma once
// A host-side reference to a Lua function, callable from the host. Calls go through
// ProtectedCall: a Lua error comes back as a LuaError. Arguments are converted with Stack<T>;
// Spread{list} passes the elements of an engine::ValueList as separate arguments.
#include <string>
#include <type_traits>

#include "engine/core/Errors.h"
#include "engine/core/Value.h"
#include "engine/script/LuaReference.h"
#include "engine/script/ProtectedCall.h"
#include "engine/script/Stack.h"

namespace engine::script {

// Marks a value list whose elements are passed as separate arguments.
struct Spread {
    const engine::ValueList& values;
};

class LuaFunctionRef : public LuaReference {
public:
    LuaFunctionRef() = default;
    LuaFunctionRef(std::nullptr_t) {}
    // The function at idx of L (nil gives an absent reference).
    LuaFunctionRef(lua_State* L, int idx) : LuaReference(L, idx) {}

    // Calls the function with args and discards its results.
    template <class... A>
    void Call(const A&... args) const {
        Invoke<void>(args...);
    }

    // Calls the function with args; R is the type of its first result (void: none).
    template <class R, class... A>
    R Invoke(const A&... args) const {
        lua_State* L = State();
        if (!L) throw engine::InvalidOperationError("the Lua function has been released");
        // Handler, function, arguments; the handler stays below until the guard restores the top.
        struct TopGuard {
            lua_State* L;
            int top;
            ~TopGuard() { lua_settop(L, top); }
        } guard{L, lua_gettop(L)};
        lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->core->messageHandler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
        int n = 0;
        (PushArg(L, args, n), ...);
        const int status = lua_pcall(L, n, std::is_void_v<R> ? 0 : 1, guard.top + 1);
        if (status != 0) detail::ThrowCallError(L, status);
        if constexpr (!std::is_void_v<R>) {
            if (!StackOf<R>::Is(L, -1)) {
                throw engine::InvalidCastError("a Lua callback returned " + detail::TypeNameAt(L, -1) + " where " +
                                               StackOf<R>::Expected(L) + " was expected");
            }
            return StackOf<R>::Get(L, -1);
        }
    }

    friend bool operator==(const LuaFunctionRef& a, const LuaFunctionRef& b) { return Same(a, b); }
    friend bool operator!=(const LuaFunctionRef& a, const LuaFunctionRef& b) { return !Same(a, b); }

private:
    template <class A>
    static void PushArg(lua_State* L, const A& a, int& n) {
        if constexpr (std::is_same_v<A, Spread>) {
            for (const auto& v : a.values) Stack<engine::Value>::Push(L, v);
            n += static_cast<int>(a.values.size());
        } else {
            StackOf<A>::Push(L, a);
            ++n;
        }
    }
};

template <>
struct Stack<LuaFunctionRef> {
    static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnoneornil(L, i); }
    static LuaFunctionRef Get(lua_State* L, int i) { return LuaFunctionRef(L, i); }
    static void Push(lua_State* L, const LuaFunctionRef& v) { v.Push(L); }
    static std::string Expected(lua_State*) { return "function"; }
};

}  // namespace engine::script
