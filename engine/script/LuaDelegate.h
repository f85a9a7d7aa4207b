#pragma once
// Host delegates made from Lua functions. MakeLuaDelegate<Sig>(function, callObject) gives an
// engine::Delegate<Sig> that calls the function (with the call object first when there is
// one), converting the arguments to Lua and the first result back. Two such delegates are
// equal when their functions and call objects are equal references. A delegate whose function
// has been released (or whose state is closed) does nothing and returns a default value.
// Lua errors reach the caller of the delegate as LuaError.
//
// As parameters of bound functions, delegates are taken from Lua functions (nil: an empty
// delegate); pushed to Lua, a delegate made from a Lua function is that function, any other
// delegate a callable object.
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Delegate.h"
#include "engine/script/Class.h"
#include "engine/script/LuaCall.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/Stack.h"

namespace engine::script {

class LuaDelegateIdentity final : public engine::DelegateIdentity {
public:
    LuaDelegateIdentity(LuaFunctionRef function, LuaTableRef callObject)
        : function_(std::move(function)), callObject_(std::move(callObject)) {}
    bool Equals(const engine::DelegateIdentity& other) const override {
        const auto* o = dynamic_cast<const LuaDelegateIdentity*>(&other);
        return o && o->function_ == function_ && o->callObject_ == callObject_;
    }
    const LuaFunctionRef& Function() const { return function_; }
    const LuaTableRef& CallObject() const { return callObject_; }

private:
    LuaFunctionRef function_;
    LuaTableRef callObject_;
};

namespace detail {
template <class Sig>
struct LuaDelegateMaker;
template <class R, class... A>
struct LuaDelegateMaker<R(A...)> {
    static engine::Delegate<R(A...)> Make(LuaFunctionRef fn, LuaTableRef self) {
        auto identity = std::make_shared<const LuaDelegateIdentity>(fn, self);
        return engine::Delegate<R(A...)>::WithIdentity(
            [fn = std::move(fn), self = std::move(self)](A... args) -> R {
                if (!fn.IsLive()) {
                    if constexpr (std::is_void_v<R>) return;
                    else return R{};
                }
                if (self.IsLive()) return script::Invoke<R>(fn, self, args...);
                return script::Invoke<R>(fn, args...);
            },
            std::move(identity));
    }
};

// A host delegate pushed to Lua: a closure over a box that holds the delegate.
template <class R, class... A>
struct DelegateCall {
    using D = engine::Delegate<R(A...)>;
    static int Run(lua_State* L) {
        ObjectBox* b = ToBox(L, lua_upvalueindex(1));
        D& d = *static_cast<D*>(b->ptr);
        return Caller<R, A...>::Call(L, 1, "delegate", nullptr, [&](auto&&... a) -> R { return d(std::forward<decltype(a)>(a)...); });
    }
    static int Thunk(lua_State* L) {
        const int rc = Run(L);
        if (rc == kRaise) return lua_error(L);
        return rc;
    }
};
}  // namespace detail

template <class Sig>
engine::Delegate<Sig> MakeLuaDelegate(LuaFunctionRef function, LuaTableRef callObject = {}) {
    return detail::LuaDelegateMaker<Sig>::Make(std::move(function), std::move(callObject));
}

template <class R, class... A>
struct Stack<engine::Delegate<R(A...)>> {
    using D = engine::Delegate<R(A...)>;
    static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnoneornil(L, i); }
    static D Get(lua_State* L, int i) {
        if (!lua_isfunction(L, i)) return D();
        return MakeLuaDelegate<R(A...)>(LuaFunctionRef(L, i));
    }
    static void Push(lua_State* L, const D& d) {
        if (!d) {
            lua_pushnil(L);
            return;
        }
        if (const auto* id = dynamic_cast<const LuaDelegateIdentity*>(d.Identity());
            id && !id->CallObject().IsLive() && id->Function().IsLive()) {
            id->Function().Push(L);
            return;
        }
        auto copy = std::make_shared<D>(d);
        D* raw = copy.get();
        detail::StateCore* core = detail::CoreOf(L);
        detail::PushObject(L, core->opaque, raw, std::move(copy), nullptr, typeid(D));
        lua_pushcclosure(L, &detail::DelegateCall<R, A...>::Thunk, 1);
    }
    static std::string Expected(lua_State*) { return "function"; }
};

}  // namespace engine::script
