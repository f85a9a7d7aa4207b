#pragma once
// Registration of a host class for the scripts, under a module path ("Framework.ResVersion",
// "Core.Config") or as a global ("Starter"):
//
//   Class<ResVersion>(state, "Framework.ResVersion")
//       .Ctor<>()                                   // Framework.ResVersion.New() / Framework.ResVersion()
//       .Ctor<std::string, int>()                   // overloads are chosen by count and Lua type
//       .Ctor<&MakeVersion>()                       // a factory function as constructor
//       .Method<&ResVersion::GetUrl>("GetUrl")      // obj:GetUrl(...)
//       .Method<&ResVersion::GetUrlFor>("GetUrl")   // a second overload of the same name
//       .Method<&Load>("Load", Defaults(LuaTableRef(), ResLoadType::Asynchronize))
//                                                   // trailing arguments that may be left out
//       .Property<&ResVersion::url>("url")          // data member, read/write
//       .Property<&ResVersion::GetSize, &ResVersion::SetSize>("size")
//       .ReadOnly<&ResVersion::IsDone>("isDone")
//       .StaticMethod<&ResVersion::Parse>("Parse")  // Framework.ResVersion.Parse(...)
//       .StaticField<&ResVersion::MaxCount>("MaxCount")        // static variable, read/write
//       .StaticProperty<&ResVersion::Instance>("instance");    // static getter [, setter]
//   Class<Derived>(state, "Framework.Derived").Base<ResVersion>()...;
//
// The function is a template argument, so a bound call reads no upvalue on its way to it.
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
[[gnu::always_inline]] inline int Guard(lua_State* L, const std::shared_ptr<void>& keep, Call&& call) {
    try {
        if constexpr (std::is_void_v<R>) {
            call();
            return 0;
        } else {
            decltype(auto) r = call();
            return PushResult<R>(L, std::forward<R>(r), keep);
        }
    } catch (const LuaError& e) {
        return NestedLuaError(L, e.what(), e.Traceback());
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

// ---- the template-argument forms: the function is a template argument, so the fast path
// reads no upvalue. The payload (upvalue 1 of a single closure, or the overload entry's) is
// read only to name the function in an error and to fill in missing optional arguments.

// Trailing arguments that may be left out, with the values they take then:
//   .Method<&ResManager::LoadLua>("Load", Defaults(LuaTableRef(), ResLoadType::Asynchronize, false))
template <class... D>
struct DefaultsOf {
    std::tuple<D...> values;
};

[[gnu::noinline, gnu::cold]] inline void* SelfFailed(lua_State* L, void* pl, ObjectBox* b, bool found) {
    if (!found) {
        const auto& head = *static_cast<const PayloadHead*>(pl ? pl : lua_touserdata(L, lua_upvalueindex(1)));
        SelfError(L, head.name, head.cls ? head.cls->name : std::string("object"), 1);
    } else {
        DestroyedError(L, b->cls);
    }
    return nullptr;
}

template <class T>
[[gnu::always_inline]] inline T* SelfAtKeyed(lua_State* L, void* pl, std::shared_ptr<void>& hold, bool needOwner) {
    ObjectBox* b = FastBox(L, 1);
    void* raw = nullptr;
    if (b) [[likely]] raw = b->cls->key == KeyOf<T>() ? b->ptr : CastBox(b, KeyOf<T>());
    if (!raw) [[unlikely]] return static_cast<T*>(SelfFailed(L, pl, b, false));
    if (b->weak || b->cls->alive) {
        if (!BoxAlive(b)) [[unlikely]] return static_cast<T*>(SelfFailed(L, pl, b, true));
        if (b->weak) hold = b->weakRef.lock();
    }
    if (needOwner && !hold) hold = b->strong;
    return static_cast<T*>(raw);
}

inline const char* NameOf(lua_State* L, void* pl) {
    return static_cast<const PayloadHead*>(pl ? pl : lua_touserdata(L, lua_upvalueindex(1)))->name;
}

// Pushes the defaults of the missing trailing arguments (the arguments run from `first`, N of
// them, the last sizeof...(D) optional). Nothing is pushed when a required one is missing.
template <int N, class... D>
struct Fill {
    static constexpr int K = static_cast<int>(sizeof...(D));
    template <std::size_t... I>
    static void Push(lua_State* L, const std::tuple<D...>& defs, int from, std::index_sequence<I...>) {
        ((static_cast<int>(I) + N - K >= from ? (StackOf<D>::Push(L, std::get<I>(defs)), 0) : 0), ...);
    }
    static void Missing(lua_State* L, int first, void* pl) {
        const int given = lua_gettop(L) - first + 1;
        if (given >= N || given < N - K) return;
        lua_settop(L, first + given - 1);
        const auto& defs = static_cast<const Payload<DefaultsOf<D...>>*>(pl ? pl : lua_touserdata(L, lua_upvalueindex(1)))->f;
        Push(L, defs.values, given, std::index_sequence_for<D...>{});
    }
    static bool Arity(int given) { return given <= N && given >= N - K; }
};

// F's parameters as the call sees them, for member functions and free functions.
template <class F>
struct FnShape;
template <class R, class C, class... A, bool NE>
struct FnShape<R (C::*)(A...) noexcept(NE)> {
    using Result = R;
    using Self = C;
    using Args = ArgList<A...>;
    template <class T>
    using CallerOf = Caller<R, A...>;
    static constexpr bool kMember = true;
    static constexpr bool kSharedSelf = false;
};
template <class R, class C, class... A, bool NE>
struct FnShape<R (C::*)(A...) const noexcept(NE)> : FnShape<R (C::*)(A...) noexcept(NE)> {};
template <class R, class S, class... A, bool NE>
struct FnShape<R (*)(S, A...) noexcept(NE)> {
    using Result = R;
    using SelfParam = S;
    using Args = ArgList<A...>;
    template <class T>
    using CallerOf = Caller<R, A...>;
    static constexpr bool kMember = false;
    static constexpr bool kSharedSelf = IsSharedPtr<std::remove_cvref_t<S>>::value;
};

// obj:Name(...) with F a member function of T (or of a base) or a free function taking the
// object first (T&, const T&, T* or std::shared_ptr<T>).
template <class T, auto F, class... D>
struct FixedMethod {
    using Shape = FnShape<decltype(F)>;
    using R = typename Shape::Result;
    static constexpr int N = Shape::Args::N;
    static constexpr int kArity = N;
    using Defaults = Fill<N, D...>;
    using P = Payload<DefaultsOf<D...>>;
    static constexpr bool kOwner = std::is_lvalue_reference_v<R> || Shape::kSharedSelf;

    static bool Match(lua_State* L, void* pl) {
        if (!ToBox(L, 1)) return false;
        const int given = lua_gettop(L) - 1;
        if constexpr (sizeof...(D) == 0) {
            return Shape::Args::Match(L, 2);
        } else {
            if (!Defaults::Arity(given)) return false;
            const int top = lua_gettop(L);
            Defaults::Missing(L, 2, pl);
            if (Shape::Args::Match(L, 2)) return true;
            lua_settop(L, top);
            return false;
        }
    }
    static int Run(lua_State* L, void* pl) {
        if constexpr (sizeof...(D) > 0) {
            if (lua_gettop(L) - 1 < N) Defaults::Missing(L, 2, pl);
        }
        std::shared_ptr<void> hold;
        T* self = SelfAtKeyed<T>(L, pl, hold, kOwner);
        if (!self) return kRaise;
        const char* name = pl ? static_cast<const PayloadHead*>(pl)->name : nullptr;
        if constexpr (Shape::kMember) {
            typename Shape::Self* target = self;
            return Shape::template CallerOf<T>::Call(L, 2, name, hold, [&](auto&&... a) -> R {
                return (target->*F)(std::forward<decltype(a)>(a)...);
            });
        } else {
            using K = SelfKind<typename Shape::SelfParam>;
            static_assert(K::ok, "the first parameter of a free-function method must be T&, T* or std::shared_ptr<T>");
            return Shape::template CallerOf<T>::Call(L, 2, name, hold, [&](auto&&... a) -> R {
                return F(K::From(self, hold), std::forward<decltype(a)>(a)...);
            });
        }
    }
};

template <class F>
struct StaticShape;
template <class R, class... A, bool NE>
struct StaticShape<R (*)(A...) noexcept(NE)> {
    using Result = R;
    using Args = ArgList<A...>;
    using CallerOf = Caller<R, A...>;
};

// Class.Name(...) with F a free (or static member) function.
template <auto F, class... D>
struct FixedStatic {
    using Shape = StaticShape<decltype(F)>;
    using R = typename Shape::Result;
    static constexpr int N = Shape::Args::N;
    static constexpr int kArity = N;
    using Defaults = Fill<N, D...>;
    using P = Payload<DefaultsOf<D...>>;
    static bool Match(lua_State* L, void* pl) {
        if constexpr (sizeof...(D) == 0) {
            return Shape::Args::Match(L, 1);
        } else {
            if (!Defaults::Arity(lua_gettop(L))) return false;
            const int top = lua_gettop(L);
            Defaults::Missing(L, 1, pl);
            if (Shape::Args::Match(L, 1)) return true;
            lua_settop(L, top);
            return false;
        }
    }
    static int Run(lua_State* L, void* pl) {
        if constexpr (sizeof...(D) > 0) {
            if (lua_gettop(L) < N) Defaults::Missing(L, 1, pl);
        }
        const char* name = pl ? static_cast<const PayloadHead*>(pl)->name : nullptr;
        return Shape::CallerOf::Call(L, 1, name, nullptr, [&](auto&&... a) -> R { return F(std::forward<decltype(a)>(a)...); });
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
            // An aggregate (Color, a vector) is made by its braces: clang before 16 has no
            // parenthesised aggregate initialisation for make_shared to use.
            if constexpr (std::is_constructible_v<T, decltype(a)...>) return std::make_shared<T>(std::forward<decltype(a)>(a)...);
            else return std::make_shared<T>(T{std::forward<decltype(a)>(a)...});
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

// Getters and setters as template arguments: data members, member functions, or free
// functions taking the object first.
template <class T, auto G>
struct FixedGetter {
    using Of = GetterOf<decltype(G)>;
    using R = typename Of::Result;
    using P = Payload<char>;
    static int Run(lua_State* L, void* pl) {
        std::shared_ptr<void> hold;
        T* self = SelfAtKeyed<T>(L, pl, hold, true);
        if (!self) return kRaise;
        return Guard<R>(L, hold, [&]() -> R { return Of::template Read<T>(G, self, hold); });
    }
};
template <class T, auto S>
struct FixedSetter {
    using Of = SetterOf<decltype(S)>;
    using V = typename Of::Value;
    using P = Payload<char>;
    static int Run(lua_State* L, void* pl) {
        std::shared_ptr<void> hold;
        T* self = SelfAtKeyed<T>(L, pl, hold, true);
        if (!self) return kRaise;
        if (!StackOf<V>::Is(L, 2)) return ArgError(L, NameOf(L, pl), 1, StackOf<V>::Expected(L), 2);
        return Guard<void>(L, hold, [&]() { Of::template Write<T>(S, self, StackOf<V>::Get(L, 2), hold); });
    }
};
template <auto G>
struct FixedStaticGetter {
    using Of = StaticGetterOf<decltype(G)>;
    using R = typename Of::Result;
    using P = Payload<char>;
    static int Run(lua_State* L, void*) { return Guard<R>(L, nullptr, [&]() -> R { return Of::Read(G); }); }
};
template <auto S>
struct FixedStaticSetter {
    using Of = StaticSetterOf<decltype(S)>;
    using V = typename Of::Value;
    using P = Payload<char>;
    static int Run(lua_State* L, void* pl) {
        if (!StackOf<V>::Is(L, 1)) return ArgError(L, NameOf(L, pl), 1, StackOf<V>::Expected(L), 1);
        return Guard<void>(L, nullptr, [&]() { Of::Write(S, StackOf<V>::Get(L, 1)); });
    }
};

template <class P, class F>
void PushPayload(lua_State* L, F f) {
    void* ud = lua_newuserdata(L, sizeof(P));
    P* p = new (ud) P{};
    p->f = std::move(f);
    if constexpr (!std::is_trivially_destructible_v<P>) {
        lua_newtable(L);
        lua_pushcfunction(L, [](lua_State* l) -> int {
            static_cast<P*>(lua_touserdata(l, 1))->~P();
            return 0;
        });
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
    }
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
        if constexpr (requires(B* base) { static_cast<T*>(base); }) {
            // Not a virtual base: the up-cast is a fixed offset, taken once from a stand-in
            // address (the cast of a non-virtual base reads nothing through the pointer).
            alignas(T) static unsigned char standIn[sizeof(T)];
            T* t = reinterpret_cast<T*>(standIn);
            cls_->baseOffset = reinterpret_cast<unsigned char*>(static_cast<B*>(t)) - standIn;
            cls_->baseOffsetFixed = true;
        }
        return *this;
    }

    template <class... A>
    Class& Ctor() {
        using S = detail::CtorBinding<T, A...>;
        detail::PushPayload<typename S::P>(L_, typename S::Tag{});
        detail::AddFunction(L_, cls_, "New", true, &detail::Thunk<S>, &S::Match, &S::Run, S::kArity);
        return *this;
    }
    // A factory function as constructor (overloads like Ctor): .Ctor<&NewLayer>()
    template <auto Factory>
    Class& Ctor() {
        return StaticMethod<Factory>("New");
    }

    // The template-argument forms (the fast path: the function is part of the thunk):
    //   .Method<&Calc::Add>("Add")                      member function of T or of a base
    //   .Method<&AddTo>("AddTo")                         free function taking the object first
    //   .Method<&Load>("Load", Defaults(LuaTableRef(), ResLoadType::Asynchronize))
    //                                                    the last two arguments may be left out
    //   .Method<&RawFn>("Raw")                           a lua_CFunction as it is
    template <auto F, class... D>
    Class& Method(const char* name, detail::DefaultsOf<D...> defaults = {}) {
        if constexpr (std::is_same_v<decltype(F), lua_CFunction>) {
            detail::AddRawFunction(L_, cls_, name, false, F);
        } else {
            using S = detail::FixedMethod<T, F, D...>;
            detail::PushPayload<typename S::P>(L_, std::move(defaults));
            detail::AddFunction(L_, cls_, name, false, &detail::FixedThunk<S>, &S::Match, &S::Run, S::kArity);
        }
        return *this;
    }
    //   .StaticMethod<&Util::Reset>("Reset" [, Defaults(...)])   Class.Reset(...)
    template <auto F, class... D>
    Class& StaticMethod(const char* name, detail::DefaultsOf<D...> defaults = {}) {
        if constexpr (std::is_same_v<decltype(F), lua_CFunction>) {
            detail::AddRawFunction(L_, cls_, name, true, F);
        } else {
            using S = detail::FixedStatic<F, D...>;
            detail::PushPayload<typename S::P>(L_, std::move(defaults));
            detail::AddFunction(L_, cls_, name, true, &detail::FixedThunk<S>, &S::Match, &S::Run, S::kArity);
        }
        return *this;
    }
    //   .Property<&T::field>("field")        read/write (read-only when the member is const)
    //   .Property<&T::Get, &T::Set>("x")     getter and setter (member or free functions)
    //   .ReadOnly<&T::Get>("x")
    template <auto G>
    Class& Property(const char* name) {
        AddFixed<detail::FixedGetter<T, G>>(name, false, false);
        if constexpr (std::is_member_object_pointer_v<decltype(G)>) {
            if constexpr (!std::is_const_v<typename detail::GetterOf<decltype(G)>::Value>)
                AddFixed<detail::FixedSetter<T, G>>(name, false, true);
        }
        return *this;
    }
    template <auto G, auto S>
    Class& Property(const char* name) {
        AddFixed<detail::FixedGetter<T, G>>(name, false, false);
        AddFixed<detail::FixedSetter<T, S>>(name, false, true);
        return *this;
    }
    template <auto G>
    Class& ReadOnly(const char* name) {
        AddFixed<detail::FixedGetter<T, G>>(name, false, false);
        return *this;
    }
    //   .StaticField<&Config::TargetFrameRate>("TargetFrameRate")   read/write unless const
    //   .StaticProperty<&Get [, &Set]>("instance")
    template <auto V>
    Class& StaticField(const char* name) {
        AddFixed<detail::FixedStaticGetter<V>>(name, true, false);
        if constexpr (!std::is_const_v<std::remove_pointer_t<decltype(V)>>) AddFixed<detail::FixedStaticSetter<V>>(name, true, true);
        return *this;
    }
    template <auto G>
    Class& StaticProperty(const char* name) {
        AddFixed<detail::FixedStaticGetter<G>>(name, true, false);
        return *this;
    }
    template <auto G, auto S>
    Class& StaticProperty(const char* name) {
        AddFixed<detail::FixedStaticGetter<G>>(name, true, false);
        AddFixed<detail::FixedStaticSetter<S>>(name, true, true);
        return *this;
    }

    const std::string& Name() const { return cls_->name; }

private:
    // An accessor closure of a template-argument form: its payload carries only the name.
    template <class S>
    void AddFixed(const char* name, bool isStatic, bool setter) {
        auto* p = static_cast<typename S::P*>(lua_newuserdata(L_, sizeof(typename S::P)));
        new (p) typename S::P{};
        p->head.name = detail::StoreName(L_, name);
        p->head.cls = cls_;
        lua_pushcclosure(L_, &detail::FixedThunk<S>, 1);
        detail::AddAccessor(L_, cls_, name, isStatic, setter);
    }

    lua_State* L_;
    detail::ClassInfo* cls_;
};

// Trailing arguments that may be left out, with the values they take then (see Method<F>).
template <class... D>
detail::DefaultsOf<std::decay_t<D>...> Defaults(D&&... values) {
    return {std::tuple<std::decay_t<D>...>(std::forward<D>(values)...)};
}

}  // namespace engine::script
