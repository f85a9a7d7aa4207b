#pragma once
// Registration of a host class for the scripts, under a module path ("Framework.ResVersion",
// "Core.Config") or as a global ("Starter"):
//
//   Class<ResVersion>(state, "Framework.ResVersion")
//       .Ctor<>()                                   // Framework.ResVersion.New() / Framework.ResVersion()
//       .Ctor<std::string, int>()                   // overloads are chosen by count and Lua type
//       .Method("GetUrl", &ResVersion::GetUrl)      // obj:GetUrl(...)
//       .Method("GetUrl", &ResVersion::GetUrlFor)   // a second overload of the same name
//       .Property("url", &ResVersion::url)          // data member, read/write
//       .Property("size", &ResVersion::GetSize, &ResVersion::SetSize)
//       .ReadOnly("isDone", &ResVersion::IsDone)
//       .StaticMethod("Parse", &ResVersion::Parse)  // Framework.ResVersion.Parse(...)
//       .StaticField("MaxCount", &ResVersion::MaxCount)        // static variable, read/write
//       .StaticProperty("instance", &ResVersion::Instance);    // static getter [, setter]
//   Class<Derived>(state, "Framework.Derived").Base<ResVersion>()...;
//
// Methods may be member functions (of the class or a base), free functions taking the object
// first (T&, const T&, T* or std::shared_ptr<T>), or raw lua_CFunctions. Every bound call
// checks its arguments ("bad argument #1 to 'GetUrl' (string expected, got number)"), catches
// host exceptions and raises them as Lua errors after the C++ frames are gone.
#include <lua.hpp>

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaState.h"
#include "engine/script/Stack.h"
#include "engine/script/detail/Core.h"

namespace engine::script {

namespace detail {

// Creates the class (or returns it when already registered) with its tables and metatables.
ClassInfo* DefineClass(lua_State* L, std::string_view path, const void* key, const std::type_info& type,
                       bool (*alive)(void*), const void* (*identity)(void*));
void SetBase(lua_State* L, ClassInfo* cls, const ClassInfo* base, void* (*up)(void*), void* (*down)(void*));
// The payload userdata of the function is on top of the stack; it is popped.
void AddFunction(lua_State* L, ClassInfo* cls, const char* name, bool isStatic, lua_CFunction single,
                 bool (*match)(lua_State*, void*), int (*run)(lua_State*, void*), int arity);
void AddRawFunction(lua_State* L, ClassInfo* cls, const char* name, bool isStatic, lua_CFunction f);
// The getter/setter closure (instance) or accessor userdata (static) is on top; it is popped.
void AddAccessor(lua_State* L, ClassInfo* cls, const char* name, bool isStatic, bool setter);

// Common head of every payload; filled by AddFunction / the accessor registration.
struct PayloadHead {
    const char* name = nullptr;
    const ClassInfo* cls = nullptr;
};
template <class F>
struct Payload {
    PayloadHead head;
    F f;
};

inline const char* StoreName(lua_State* L, const char* name) {
    // Names live as long as the state: interned Lua strings anchored in the registry.
    lua_pushstring(L, name);
    const char* s = lua_tostring(L, -1);
    luaL_ref(L, LUA_REGISTRYINDEX);
    return s;
}

template <class T>
bool AliveOf(void* p) {
    if constexpr (HasIsAlive<T>::value) return static_cast<T*>(p)->IsAlive();
    else return !static_cast<T*>(p)->IsDestroyed();
}
template <class T>
const void* IdentityOf(void* p) {
    if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<const void*>(static_cast<T*>(p));
    else return p;
}

template <class... A>
struct ArgList {
    static constexpr int N = static_cast<int>(sizeof...(A));

    template <std::size_t... I>
    static int FirstBad(lua_State* L, int first, std::index_sequence<I...>) {
        int bad = 0;
        ((bad == 0 && !StackOf<A>::Is(L, first + static_cast<int>(I)) ? (bad = static_cast<int>(I) + 1) : 0), ...);
        return bad;
    }
    static int FirstBad(lua_State* L, int first) { return FirstBad(L, first, std::index_sequence_for<A...>{}); }

    static std::string ExpectedAt(lua_State* L, int n) {
        using Fn = std::string (*)(lua_State*);
        const Fn fns[] = {&StackOf<A>::Expected..., nullptr};
        return fns[n - 1](L);
    }
    static int Fail(lua_State* L, int first, const char* name, int bad) {
        return ArgError(L, name, bad, ExpectedAt(L, bad), first + bad - 1);
    }
    // Arity and argument errors; kRaise with the message pushed, or 0 when all is well.
    static int Check(lua_State* L, int first, const char* name) {
        const int got = lua_gettop(L) - first + 1;
        if (got != N) return ArityError(L, name, N, got < 0 ? 0 : got);
        if constexpr (N > 0) {
            const int bad = FirstBad(L, first);
            if (bad) return ArgError(L, name, bad, ExpectedAt(L, bad), first + bad - 1);
        }
        return 0;
    }
    static bool Match(lua_State* L, int first) {
        if (lua_gettop(L) - first + 1 != N) return false;
        if constexpr (N > 0) return FirstBad(L, first) == 0;
        return true;
    }
};

inline const char* NameOfUpvalue(lua_State* L) {
    return static_cast<const PayloadHead*>(lua_touserdata(L, lua_upvalueindex(1)))->name;
}

// One argument of the fast path: numbers are checked and read in one step (Fetch), other
// types are checked first and converted in the call expression.
template <class A>
struct Slot {
    using S = StackOf<A>;
    using V = std::remove_cvref_t<A>;
    static constexpr bool kFused = requires(lua_State* L, V& v) { S::Fetch(L, 1, v); };
    using Type = std::conditional_t<kFused, V, char>;
    static bool Take(lua_State* L, int i, Type& out) {
        if constexpr (kFused) return S::Fetch(L, i, out);
        else return S::Is(L, i);
    }
    static decltype(auto) Use(lua_State* L, int i, Type& v) {
        if constexpr (kFused) return static_cast<V&>(v);
        else return S::Get(L, i);
    }
};

// Runs call() inside the catch blocks; the result (if any) is pushed by PushResult.
template <class R, class Call>
int Guard(lua_State* L, const std::shared_ptr<void>& keep, Call&& call) {
    try {
        if constexpr (std::is_void_v<R>) {
            call();
            return 0;
        } else {
            decltype(auto) r = call();
            return PushResult<R>(L, std::forward<R>(r), keep);
        }
    } catch (const LuaError& e) {
        return NestedLuaError(L, e.FullText());
    } catch (const engine::Error& e) {
        return HostError(L, e.Kind(), e.what());
    } catch (const std::exception& e) {
        return HostError(L, nullptr, e.what());
    }
}

// Reads the arguments from `first` on and calls f with them inside Guard. Extra arguments are
// ignored, as Lua's own functions do; a missing one is "no value".
template <class R, class... A>
struct Caller {
    template <class F, std::size_t... I>
    static int Call(lua_State* L, int first, const char* name, const std::shared_ptr<void>& keep, F& f,
                    std::index_sequence<I...>) {
        std::tuple<typename Slot<A>::Type...> slots;
        int bad = 0;
        ((bad == 0 && !Slot<A>::Take(L, first + static_cast<int>(I), std::get<I>(slots)) ? (bad = static_cast<int>(I) + 1) : 0),
         ...);
        if (bad) return ArgList<A...>::Fail(L, first, name ? name : NameOfUpvalue(L), bad);
        return Guard<R>(L, keep, [&]() -> R { return f(Slot<A>::Use(L, first + static_cast<int>(I), std::get<I>(slots))...); });
    }
    template <class F>
    static int Call(lua_State* L, int first, const char* name, const std::shared_ptr<void>& keep, F&& f) {
        return Call(L, first, name, keep, f, std::index_sequence_for<A...>{});
    }
};

// The bound object at index 1 as T*, with a hold on weak objects for the length of the call.
// Returns nullptr with the message pushed when it is not a live T.
template <class T>
T* SelfAt(lua_State* L, const PayloadHead& head, std::shared_ptr<void>& hold, bool needOwner) {
    ObjectBox* b = FastBox(L, 1);
    void* raw = nullptr;
    if (b) raw = b->cls == head.cls ? b->ptr : CastBox(b, KeyOf<T>());
    if (!raw) {
        SelfError(L, head.name, head.cls ? head.cls->name : std::string("object"), 1);
        return nullptr;
    }
    if (b->weak || b->cls->alive) {
        if (!BoxAlive(b)) {
            DestroyedError(L, b->cls);
            return nullptr;
        }
        if (b->weak) hold = b->weakRef.lock();
    }
    if (needOwner && !hold) hold = b->strong;
    return static_cast<T*>(raw);
}

template <class T>
struct SelfKind {
    static constexpr bool ok = false;
};
template <class T>
struct SelfKind<T&> {
    static constexpr bool ok = true;
    using Class = std::remove_cv_t<T>;
    static T& From(Class* p, const std::shared_ptr<void>&) { return *p; }
};
template <class T>
struct SelfKind<T*> {
    static constexpr bool ok = true;
    using Class = std::remove_cv_t<T>;
    static T* From(Class* p, const std::shared_ptr<void>&) { return p; }
};
template <class T>
struct SelfKind<std::shared_ptr<T>> {
    static constexpr bool ok = true;
    using Class = std::remove_cv_t<T>;
    static std::shared_ptr<T> From(Class* p, const std::shared_ptr<void>& owner) { return std::shared_ptr<T>(owner, p); }
};
template <class T>
struct SelfKind<const std::shared_ptr<T>&> : SelfKind<std::shared_ptr<T>> {};

// ---- call bindings: Match (overload test) and Run (the whole call) ----

template <class T, class F>
struct MethodBinding;

// Member functions of T or of a base of T.
template <class T, class R, class C, class... A, bool NE>
struct MethodBinding<T, R (C::*)(A...) noexcept(NE)> {
    using F = R (C::*)(A...) noexcept(NE);
    using P = Payload<F>;
    static constexpr bool kOwner = std::is_lvalue_reference_v<R>;
    static constexpr int kArity = static_cast<int>(sizeof...(A));
    static bool Match(lua_State* L, void*) { return ToBox(L, 1) && ArgList<A...>::Match(L, 2); }
    static int Run(lua_State* L, void* pl) {
        P& p = *static_cast<P*>(pl);
        std::shared_ptr<void> hold;
        T* self = SelfAt<T>(L, p.head, hold, kOwner);
        if (!self) return kRaise;
        C* target = self;
        return Caller<R, A...>::Call(L, 2, p.head.name, hold, [&](auto&&... a) -> R {
            return (target->*p.f)(std::forward<decltype(a)>(a)...);
        });
    }
};
template <class T, class R, class C, class... A, bool NE>
struct MethodBinding<T, R (C::*)(A...) const noexcept(NE)> {
    using F = R (C::*)(A...) const noexcept(NE);
    using P = Payload<F>;
    static constexpr bool kOwner = std::is_lvalue_reference_v<R>;
    static constexpr int kArity = static_cast<int>(sizeof...(A));
    static bool Match(lua_State* L, void*) { return ToBox(L, 1) && ArgList<A...>::Match(L, 2); }
    static int Run(lua_State* L, void* pl) {
        P& p = *static_cast<P*>(pl);
        std::shared_ptr<void> hold;
        T* self = SelfAt<T>(L, p.head, hold, kOwner);
        if (!self) return kRaise;
        C* target = self;
        return Caller<R, A...>::Call(L, 2, p.head.name, hold, [&](auto&&... a) -> R {
            return (target->*p.f)(std::forward<decltype(a)>(a)...);
        });
    }
};
// Free functions taking the object first.
template <class T, class R, class S, class... A, bool NE>
struct MethodBinding<T, R (*)(S, A...) noexcept(NE)> {
    using F = R (*)(S, A...) noexcept(NE);
    using P = Payload<F>;
    using K = SelfKind<S>;
    static_assert(K::ok, "the first parameter of a free-function method must be T&, T* or std::shared_ptr<T>");
    static constexpr bool kOwner = std::is_lvalue_reference_v<R> || detail::IsSharedPtr<std::remove_cvref_t<S>>::value;
    static constexpr int kArity = static_cast<int>(sizeof...(A));
    static bool Match(lua_State* L, void*) { return ToBox(L, 1) && ArgList<A...>::Match(L, 2); }
    static int Run(lua_State* L, void* pl) {
        P& p = *static_cast<P*>(pl);
        std::shared_ptr<void> hold;
        T* self = SelfAt<T>(L, p.head, hold, kOwner);
        if (!self) return kRaise;
        return Caller<R, A...>::Call(L, 2, p.head.name, hold, [&](auto&&... a) -> R {
            return p.f(K::From(self, hold), std::forward<decltype(a)>(a)...);
        });
    }
};

// The same calls with the function as a template argument: the fast path reads no upvalue
// (the payload is read only to name the function in an error).
template <class T>
T* SelfAtKeyed(lua_State* L, std::shared_ptr<void>& hold, bool needOwner) {
    ObjectBox* b = FastBox(L, 1);
    void* raw = nullptr;
    if (b) raw = b->cls->key == KeyOf<T>() ? b->ptr : CastBox(b, KeyOf<T>());
    if (!raw) {
        const auto& head = *static_cast<const PayloadHead*>(lua_touserdata(L, lua_upvalueindex(1)));
        SelfError(L, head.name, head.cls ? head.cls->name : std::string("object"), 1);
        return nullptr;
    }
    if (b->weak || b->cls->alive) {
        if (!BoxAlive(b)) {
            DestroyedError(L, b->cls);
            return nullptr;
        }
        if (b->weak) hold = b->weakRef.lock();
    }
    if (needOwner && !hold) hold = b->strong;
    return static_cast<T*>(raw);
}

template <class T, auto M, class F = decltype(M)>
struct FixedMethodBinding;
template <class T, auto M, class R, class C, class... A, bool NE>
struct FixedMethodBinding<T, M, R (C::*)(A...) noexcept(NE)> {
    using P = Payload<char>;
    static constexpr int kArity = static_cast<int>(sizeof...(A));
    static bool Match(lua_State* L, void*) { return ToBox(L, 1) && ArgList<A...>::Match(L, 2); }
    static int Run(lua_State* L, void*) {
        std::shared_ptr<void> hold;
        T* self = SelfAtKeyed<T>(L, hold, std::is_lvalue_reference_v<R>);
        if (!self) return kRaise;
        C* target = self;
        return Caller<R, A...>::Call(L, 2, nullptr, hold, [&](auto&&... a) -> R { return (target->*M)(std::forward<decltype(a)>(a)...); });
    }
};
template <class T, auto M, class R, class C, class... A, bool NE>
struct FixedMethodBinding<T, M, R (C::*)(A...) const noexcept(NE)> {
    using P = Payload<char>;
    static constexpr int kArity = static_cast<int>(sizeof...(A));
    static bool Match(lua_State* L, void*) { return ToBox(L, 1) && ArgList<A...>::Match(L, 2); }
    static int Run(lua_State* L, void*) {
        std::shared_ptr<void> hold;
        T* self = SelfAtKeyed<T>(L, hold, std::is_lvalue_reference_v<R>);
        if (!self) return kRaise;
        C* target = self;
        return Caller<R, A...>::Call(L, 2, nullptr, hold, [&](auto&&... a) -> R { return (target->*M)(std::forward<decltype(a)>(a)...); });
    }
};

template <class F>
struct StaticBinding;
template <class R, class... A, bool NE>
struct StaticBinding<R (*)(A...) noexcept(NE)> {
    using F = R (*)(A...) noexcept(NE);
    using P = Payload<F>;
    static constexpr int kArity = static_cast<int>(sizeof...(A));
    static bool Match(lua_State* L, void*) { return ArgList<A...>::Match(L, 1); }
    static int Run(lua_State* L, void* pl) {
        P& p = *static_cast<P*>(pl);
        return Caller<R, A...>::Call(L, 1, p.head.name, nullptr,
                                     [&](auto&&... a) -> R { return p.f(std::forward<decltype(a)>(a)...); });
    }
};

template <class T, class... A>
struct CtorBinding {
    struct Tag {};
    using P = Payload<Tag>;
    static constexpr int kArity = static_cast<int>(sizeof...(A));
    static bool Match(lua_State* L, void*) { return ArgList<A...>::Match(L, 1); }
    static int Run(lua_State* L, void* pl) {
        P& p = *static_cast<P*>(pl);
        return Caller<std::shared_ptr<T>, A...>::Call(L, 1, p.head.name, nullptr, [&](auto&&... a) -> std::shared_ptr<T> {
            return std::make_shared<T>(std::forward<decltype(a)>(a)...);
        });
    }
};

template <class Bound>
int Thunk(lua_State* L) {
    const int rc = Bound::Run(L, lua_touserdata(L, lua_upvalueindex(1)));
    if (rc == kRaise) return lua_error(L);
    return rc;
}
// For bindings that need no payload on the fast path.
template <class Bound>
int FixedThunk(lua_State* L) {
    const int rc = Bound::Run(L, nullptr);
    if (rc == kRaise) return lua_error(L);
    return rc;
}

// ---- properties ----

template <class G>
struct GetterOf;
template <class R, class C>
struct GetterOf<R (C::*)() const> {
    using Value = std::remove_cvref_t<R>;
    template <class T>
    static decltype(auto) Read(R (C::*g)() const, T* self, const std::shared_ptr<void>&) { return (self->*g)(); }
    using Result = R;
};
template <class R, class C>
struct GetterOf<R (C::*)() const noexcept> {
    using Value = std::remove_cvref_t<R>;
    template <class T>
    static decltype(auto) Read(R (C::*g)() const noexcept, T* self, const std::shared_ptr<void>&) { return (self->*g)(); }
    using Result = R;
};
template <class R, class C>
struct GetterOf<R (C::*)()> {
    using Value = std::remove_cvref_t<R>;
    template <class T>
    static decltype(auto) Read(R (C::*g)(), T* self, const std::shared_ptr<void>&) { return (self->*g)(); }
    using Result = R;
};
template <class V, class C>
struct GetterOf<V C::*> {
    using Value = V;
    template <class T>
    static V& Read(V C::*m, T* self, const std::shared_ptr<void>&) { return self->*m; }
    using Result = V&;
};
template <class R, class S>
struct GetterOf<R (*)(S)> {
    using Value = std::remove_cvref_t<R>;
    template <class T>
    static decltype(auto) Read(R (*g)(S), T* self, const std::shared_ptr<void>& keep) {
        return g(SelfKind<S>::From(self, keep));
    }
    using Result = R;
};

template <class T, class G>
struct GetterBinding {
    using P = Payload<G>;
    using R = typename GetterOf<G>::Result;
    static int Run(lua_State* L, void* pl) {
        P& p = *static_cast<P*>(pl);
        std::shared_ptr<void> hold;
        T* self = SelfAt<T>(L, p.head, hold, true);
        if (!self) return kRaise;
        return Guard<R>(L, hold, [&]() -> R { return GetterOf<G>::template Read<T>(p.f, self, hold); });
    }
};

template <class S>
struct SetterOf;
template <class R, class C, class V>
struct SetterOf<R (C::*)(V)> {
    using Value = std::remove_cvref_t<V>;
    template <class T, class X>
    static void Write(R (C::*s)(V), T* self, X&& v, const std::shared_ptr<void>&) { (self->*s)(std::forward<X>(v)); }
};
template <class R, class C, class V>
struct SetterOf<R (C::*)(V) noexcept> {
    using Value = std::remove_cvref_t<V>;
    template <class T, class X>
    static void Write(R (C::*s)(V) noexcept, T* self, X&& v, const std::shared_ptr<void>&) { (self->*s)(std::forward<X>(v)); }
};
template <class V, class C>
struct SetterOf<V C::*> {
    using Value = V;
    template <class T, class X>
    static void Write(V C::*m, T* self, X&& v, const std::shared_ptr<void>&) { self->*m = std::forward<X>(v); }
};
template <class R, class S, class V>
struct SetterOf<R (*)(S, V)> {
    using Value = std::remove_cvref_t<V>;
    template <class T, class X>
    static void Write(R (*s)(S, V), T* self, X&& v, const std::shared_ptr<void>& keep) {
        s(SelfKind<S>::From(self, keep), std::forward<X>(v));
    }
};

template <class T, class S>
struct SetterBinding {
    using P = Payload<S>;
    using V = typename SetterOf<S>::Value;
    static int Run(lua_State* L, void* pl) {
        P& p = *static_cast<P*>(pl);
        std::shared_ptr<void> hold;
        T* self = SelfAt<T>(L, p.head, hold, true);
        if (!self) return kRaise;
        if (!StackOf<V>::Is(L, 2)) return ArgError(L, p.head.name, 1, StackOf<V>::Expected(L), 2);
        return Guard<void>(L, hold, [&]() { SetterOf<S>::template Write<T>(p.f, self, StackOf<V>::Get(L, 2), hold); });
    }
};

// Static accessors: a variable (V*) or functions (V() and void(V)).
template <class F>
struct StaticGetterOf;
template <class V>
struct StaticGetterOf<V*> {
    using Result = V&;
    static V& Read(V* v) { return *v; }
};
template <class R>
struct StaticGetterOf<R (*)()> {
    using Result = R;
    static R Read(R (*g)()) { return g(); }
};
template <class R>
struct StaticGetterOf<R (*)() noexcept> {
    using Result = R;
    static R Read(R (*g)() noexcept) { return g(); }
};

template <class F>
struct StaticSetterOf;
template <class V>
struct StaticSetterOf<V*> {
    using Value = std::remove_cv_t<V>;
    template <class X>
    static void Write(V* v, X&& x) { *v = std::forward<X>(x); }
};
template <class R, class V>
struct StaticSetterOf<R (*)(V)> {
    using Value = std::remove_cvref_t<V>;
    template <class X>
    static void Write(R (*s)(V), X&& x) { s(std::forward<X>(x)); }
};

// Static getters are closures called by the class table's __index as g(); setters as s(v).
template <class F>
struct StaticGetterBinding {
    using P = Payload<F>;
    using R = typename StaticGetterOf<F>::Result;
    static int Run(lua_State* L, void* pl) {
        P& p = *static_cast<P*>(pl);
        return Guard<R>(L, nullptr, [&]() -> R { return StaticGetterOf<F>::Read(p.f); });
    }
};
template <class F>
struct StaticSetterBinding {
    using P = Payload<F>;
    using V = typename StaticSetterOf<F>::Value;
    static int Run(lua_State* L, void* pl) {
        P& p = *static_cast<P*>(pl);
        if (!StackOf<V>::Is(L, 1)) return ArgError(L, p.head.name, 1, StackOf<V>::Expected(L), 1);
        return Guard<void>(L, nullptr, [&]() { StaticSetterOf<F>::Write(p.f, StackOf<V>::Get(L, 1)); });
    }
};

template <class P, class F>
void PushPayload(lua_State* L, F f) {
    void* ud = lua_newuserdata(L, sizeof(P));
    P* p = new (ud) P{};
    p->f = f;
}

}  // namespace detail

template <class T>
class Class {
public:
    Class(LuaState& state, std::string_view path) : Class(state.L(), path) {}
    Class(lua_State* L, std::string_view path) : L_(L) {
        bool (*alive)(void*) = nullptr;
        if constexpr (detail::HasIsAlive<T>::value || detail::HasIsDestroyed<T>::value) alive = &detail::AliveOf<T>;
        cls_ = detail::DefineClass(L, path, detail::KeyOf<T>(), typeid(T), alive, &detail::IdentityOf<T>);
        if constexpr (std::is_polymorphic_v<T>)
            cls_->dynamicType = [](void* p) -> const std::type_info* { return &typeid(*static_cast<T*>(p)); };
    }

    // B must be registered already; a T then passes wherever a B is expected.
    template <class B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T>, "Base<B>: B must be a base class of T");
        const detail::ClassInfo* b = detail::CoreOf(L_)->Find(detail::KeyOf<B>());
        if (!b) throw engine::InvalidOperationError("Base: the base class of " + cls_->name + " is not registered");
        void* (*up)(void*) = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        void* (*down)(void*) = [](void* p) -> void* {
            if constexpr (std::is_polymorphic_v<B>) return dynamic_cast<T*>(static_cast<B*>(p));
            else return static_cast<T*>(static_cast<B*>(p));
        };
        detail::SetBase(L_, cls_, b, up, down);
        return *this;
    }

    template <class... A>
    Class& Ctor() {
        using S = detail::CtorBinding<T, A...>;
        detail::PushPayload<typename S::P>(L_, typename S::Tag{});
        detail::AddFunction(L_, cls_, "New", true, &detail::Thunk<S>, &S::Match, &S::Run, S::kArity);
        return *this;
    }
    // A factory function as constructor (overloads like Ctor).
    template <class... A>
    Class& Ctor(std::shared_ptr<T> (*factory)(A...)) {
        return StaticMethod("New", factory);
    }

    template <class F>
    Class& Method(const char* name, F f) {
        if constexpr (std::is_same_v<F, lua_CFunction>) {
            detail::AddRawFunction(L_, cls_, name, false, f);
        } else {
            using S = detail::MethodBinding<T, F>;
            detail::PushPayload<typename S::P>(L_, f);
            detail::AddFunction(L_, cls_, name, false, &detail::Thunk<S>, &S::Match, &S::Run, S::kArity);
        }
        return *this;
    }

    // The same with the member function as a template argument (the fastest call):
    //   .Method<&Calc::Add>("Add")
    template <auto M>
    Class& Method(const char* name) {
        using S = detail::FixedMethodBinding<T, M>;
        detail::PushPayload<typename S::P>(L_, char{});
        detail::AddFunction(L_, cls_, name, false, &detail::FixedThunk<S>, &S::Match, &S::Run, S::kArity);
        return *this;
    }

    template <class F>
    Class& StaticMethod(const char* name, F f) {
        if constexpr (std::is_same_v<F, lua_CFunction>) {
            detail::AddRawFunction(L_, cls_, name, true, f);
        } else {
            using S = detail::StaticBinding<F>;
            detail::PushPayload<typename S::P>(L_, f);
            detail::AddFunction(L_, cls_, name, true, &detail::Thunk<S>, &S::Match, &S::Run, S::kArity);
        }
        return *this;
    }

    // A data member is read/write; a getter alone is read-only.
    template <class G>
    Class& Property(const char* name, G getter) {
        AddGetter(name, getter);
        if constexpr (std::is_member_object_pointer_v<G>) {
            if constexpr (!std::is_const_v<typename detail::GetterOf<G>::Value>) AddSetter(name, getter);
        }
        return *this;
    }
    template <class G, class S>
    Class& Property(const char* name, G getter, S setter) {
        AddGetter(name, getter);
        AddSetter(name, setter);
        return *this;
    }
    template <class G>
    Class& ReadOnly(const char* name, G getter) {
        AddGetter(name, getter);
        return *this;
    }

    // A static variable: read/write, or read-only when it is const.
    template <class V>
    Class& StaticField(const char* name, V* variable) {
        AddStaticGetter(name, variable);
        if constexpr (!std::is_const_v<V>) AddStaticSetter(name, variable);
        return *this;
    }
    template <class G>
    Class& StaticProperty(const char* name, G getter) {
        AddStaticGetter(name, getter);
        return *this;
    }
    template <class G, class S>
    Class& StaticProperty(const char* name, G getter, S setter) {
        AddStaticGetter(name, getter);
        AddStaticSetter(name, setter);
        return *this;
    }

    const std::string& Name() const { return cls_->name; }

private:
    template <class G>
    void AddGetter(const char* name, G g) {
        using S = detail::GetterBinding<T, G>;
        auto* p = static_cast<typename S::P*>(lua_newuserdata(L_, sizeof(typename S::P)));
        new (p) typename S::P{};
        p->f = g;
        p->head.name = detail::StoreName(L_, name);
        p->head.cls = cls_;
        lua_pushcclosure(L_, &detail::Thunk<S>, 1);
        detail::AddAccessor(L_, cls_, name, false, false);
    }
    template <class F>
    void AddSetter(const char* name, F f) {
        using S = detail::SetterBinding<T, F>;
        auto* p = static_cast<typename S::P*>(lua_newuserdata(L_, sizeof(typename S::P)));
        new (p) typename S::P{};
        p->f = f;
        p->head.name = detail::StoreName(L_, name);
        p->head.cls = cls_;
        lua_pushcclosure(L_, &detail::Thunk<S>, 1);
        detail::AddAccessor(L_, cls_, name, false, true);
    }
    template <class F>
    void AddStaticGetter(const char* name, F f) {
        AddStaticAccessor<detail::StaticGetterBinding<F>>(name, f, false);
    }
    template <class F>
    void AddStaticSetter(const char* name, F f) {
        AddStaticAccessor<detail::StaticSetterBinding<F>>(name, f, true);
    }
    template <class S, class F>
    void AddStaticAccessor(const char* name, F f, bool setter) {
        auto* p = static_cast<typename S::P*>(lua_newuserdata(L_, sizeof(typename S::P)));
        new (p) typename S::P{};
        p->f = f;
        p->head.name = detail::StoreName(L_, name);
        p->head.cls = cls_;
        lua_pushcclosure(L_, &detail::Thunk<S>, 1);
        detail::AddAccessor(L_, cls_, name, true, setter);
    }

    lua_State* L_;
    detail::ClassInfo* cls_;
};

}  // namespace engine::script
