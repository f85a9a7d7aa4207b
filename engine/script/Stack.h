#pragma once
// How host values cross into Lua and back. Stack<T> has, for every type the layer converts:
//   static bool Is(lua_State*, int idx)          - the value at idx converts to T
//   static T Get(lua_State*, int idx)            - the conversion (after Is said yes)
//   static void Push(lua_State*, const T&)       - pushes one Lua value
//   static std::string Expected(lua_State*)      - the expected type, for argument errors
//   static bool Fetch(lua_State*, int, T&)       - optional: Is and Get in one step (numbers)
// Numbers also take numeric strings, as Lua's own arithmetic does; nothing else converts: a
// number is not a string, only booleans are booleans. Any class type without a conversion of
// its own is a bound class.
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Bytes.h"
#include "engine/core/Delegate.h"
#include "engine/core/Json.h"
#include "engine/core/Value.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/detail/Core.h"

namespace engine {
template <class T>
class Ref;
}  // namespace engine

namespace engine::script {

template <class T, class Enable = void>
struct Stack;

template <class T>
using StackOf = Stack<std::remove_cv_t<std::remove_reference_t<T>>>;

namespace detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::bool_constant<!std::is_same_v<T, std::uint8_t>> {};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class T>
constexpr bool IsContainer = IsVector<T>::value || IsMap<T>::value;

// Class templates with a conversion of their own (not bound classes); specialised next to
// each conversion.
template <class T>
struct OwnConversion : std::false_type {};
template <class T>
struct OwnConversion<std::optional<T>> : std::true_type {};
template <class T>
struct OwnConversion<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct OwnConversion<std::weak_ptr<T>> : std::true_type {};
// Converted in engine/script/LuaDelegate.h.
template <class Sig>
struct OwnConversion<engine::Delegate<Sig>> : std::true_type {};
// Converted below, wherever Stack is seen: a handle that missed its conversion would pass for
// a bound class of its own and reach Lua as a plain Engine.Object without the target's class.
template <class T>
struct OwnConversion<engine::Ref<T>> : std::true_type {};

template <class T>
constexpr bool IsBoundClass = std::is_class_v<T> && !IsContainer<T> && !OwnConversion<T>::value;

template <class T, class = void>
struct HasIsAlive : std::false_type {};
template <class T>
struct HasIsAlive<T, std::void_t<decltype(std::declval<const T&>().IsAlive())>> : std::true_type {};
template <class T, class = void>
struct HasIsDestroyed : std::false_type {};
template <class T>
struct HasIsDestroyed<T, std::void_t<decltype(std::declval<const T&>().IsDestroyed())>> : std::true_type {};

// Pushes a host object known as T*, as its most derived registered class.
template <class T>
void PushTyped(lua_State* L, T* ptr, std::shared_ptr<void> owner, const std::weak_ptr<void>* weak) {
    StateCore* core = CoreOf(L);
    const ClassInfo* cls = core->Find(KeyOf<T>());
    void* raw = const_cast<void*>(static_cast<const void*>(ptr));
    if constexpr (std::is_polymorphic_v<T>) {
        const std::type_info& dyn = typeid(*ptr);
        if (cls && dyn != typeid(T)) {
            const ClassInfo* d = core->FindType(dyn);
            if (d && d->IsA(cls)) {
                raw = DownCast(d, cls, raw);
                cls = d;
            }
        }
    }
    if (!cls) cls = core->opaque;
    PushObject(L, core, cls, raw, std::move(owner), weak, typeid(T));
}

template <class T>
void PushShared(lua_State* L, const std::shared_ptr<T>& p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    PushTyped<T>(L, p.get(), std::shared_ptr<void>(p, const_cast<std::remove_cv_t<T>*>(p.get())), nullptr);
}

template <class T>
void PushWeak(lua_State* L, const std::weak_ptr<T>& w) {
    auto p = w.lock();
    if (!p) {
        lua_pushnil(L);
        return;
    }
    std::weak_ptr<void> wv = std::shared_ptr<void>(p, const_cast<std::remove_cv_t<T>*>(p.get()));
    PushTyped<T>(L, p.get(), nullptr, &wv);
}

// The T* of the bound object at idx, nullptr when it is not a T (or is nil).
template <class T>
T* ObjectAt(lua_State* L, int idx) {
    ObjectBox* b = ToBox(L, idx);
    if (!b) return nullptr;
    return static_cast<T*>(CastBox(b, KeyOf<T>()));
}

// Lists and maps pushed as live proxies (see detail/Proxies.h).
template <class C>
void PushContainer(lua_State* L, C* items, std::shared_ptr<void> keep, bool readOnly);
template <class C>
bool IsContainerAt(lua_State* L, int idx);
template <class C>
C ContainerAt(lua_State* L, int idx);
std::string ContainerName(bool map);

}  // namespace detail

// ---- numbers, booleans, enumerations ----

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool InRange(double d) {
        if constexpr (std::is_signed_v<T>) {
            return d > static_cast<double>(std::numeric_limits<T>::min()) - 1.0 &&
                   d < -static_cast<double>(std::numeric_limits<T>::min());
        } else {
            return d > -1.0 && d < static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        }
    }
    static bool Is(lua_State* L, int i) { return lua_isnumber(L, i) && InRange(lua_tonumber(L, i)); }
    static T Get(lua_State* L, int i) { return static_cast<T>(lua_tonumber(L, i)); }
    // Is and Get in one step (the bound calls' fast path). Fractions are cut toward zero.
    static bool Fetch(lua_State* L, int i, T& out) {
        const double d = lua_tonumber(L, i);
        if ((d == 0 && !lua_isnumber(L, i)) || !InRange(d)) return false;
        out = static_cast<T>(d);
        return true;
    }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static std::string Expected(lua_State*) {
        return std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
    }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool Is(lua_State* L, int i) { return lua_isnumber(L, i) != 0; }
    static T Get(lua_State* L, int i) { return static_cast<T>(lua_tonumber(L, i)); }
    static bool Fetch(lua_State* L, int i, T& out) {
        const double d = lua_tonumber(L, i);
        if (d == 0 && !lua_isnumber(L, i)) return false;
        out = static_cast<T>(d);
        return true;
    }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static std::string Expected(lua_State*) { return "number"; }
};

template <>
struct Stack<bool> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
    static std::string Expected(lua_State*) { return "boolean"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static bool Is(lua_State* L, int i) {
        return Stack<U>::Is(L, i) && std::floor(lua_tonumber(L, i)) == lua_tonumber(L, i);
    }
    static T Get(lua_State* L, int i) { return static_cast<T>(Stack<U>::Get(L, i)); }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(static_cast<U>(v))); }
    static std::string Expected(lua_State*) { return "enumeration number"; }
};

// ---- texts and bytes ----

template <>
struct Stack<std::string> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    }
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Expected(lua_State*) { return "string"; }
};

// Valid while the Lua string stays on the stack (the length of a bound call).
template <>
struct Stack<std::string_view> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string_view Get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string_view(s, n);
    }
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Expected(lua_State*) { return "string"; }
};

template <>
struct Stack<const char*> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static const char* Get(lua_State* L, int i) { return lua_tostring(L, i); }
    static void Push(lua_State* L, const char* v) {
        if (v) lua_pushstring(L, v);
        else lua_pushnil(L);
    }
    static std::string Expected(lua_State*) { return "string"; }
};

// Byte arrays are Lua strings, binary-safe both ways.
template <>
struct Stack<engine::Bytes> {
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static engine::Bytes Get(lua_State* L, int i) {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return engine::Bytes(reinterpret_cast<const std::uint8_t*>(s), reinterpret_cast<const std::uint8_t*>(s) + n);
    }
    static void Push(lua_State* L, const engine::Bytes& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static std::string Expected(lua_State*) { return "string (bytes)"; }
};

// ---- values, JSON, references ----

// nil, booleans, numbers (integral numbers as integers), strings, bound objects; Lua tables
// and functions travel inside as LuaTableRef / LuaFunctionRef objects and come back as the
// same Lua value.
template <>
struct Stack<engine::Value> {
    static bool Is(lua_State* L, int i);
    static engine::Value Get(lua_State* L, int i);
    static void Push(lua_State* L, const engine::Value& v);
    static std::string Expected(lua_State*) { return "value"; }
};

// JSON objects are tables with string keys, arrays are sequences (marked so that an empty
// one stays an array), null is the light userdata NULL (the same value as cjson.null).
template <>
struct Stack<engine::Json> {
    static bool Is(lua_State* L, int i);
    static engine::Json Get(lua_State* L, int i);  // throws FormatError on values JSON cannot hold
    static void Push(lua_State* L, const engine::Json& v);
    static std::string Expected(lua_State*) { return "JSON value"; }
};

template <>
struct Stack<LuaTableRef> {
    static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
    static LuaTableRef Get(lua_State* L, int i) { return LuaTableRef(L, i); }
    static void Push(lua_State* L, const LuaTableRef& v) { v.Push(L); }
    static std::string Expected(lua_State*) { return "table"; }
};

template <>
struct Stack<LuaFunctionRef> {
    static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnoneornil(L, i); }
    static LuaFunctionRef Get(lua_State* L, int i) { return LuaFunctionRef(L, i); }
    static void Push(lua_State* L, const LuaFunctionRef& v) { v.Push(L); }
    static std::string Expected(lua_State*) { return "function"; }
};

// ---- optional ----

template <class T>
struct Stack<std::optional<T>> {
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return Stack<T>::Get(L, i);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) Stack<T>::Push(L, *v);
        else lua_pushnil(L);
    }
    static std::string Expected(lua_State* L) { return Stack<T>::Expected(L) + " or nil"; }
};

// ---- bound objects ----

template <class T>
struct Stack<std::shared_ptr<T>> {
    using U = std::remove_cv_t<T>;
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || detail::ObjectAt<U>(L, i) != nullptr; }
    static std::shared_ptr<T> Get(lua_State* L, int i) {
        detail::ObjectBox* b = detail::ToBox(L, i);
        if (!b || !detail::BoxAlive(b)) return nullptr;
        auto* p = static_cast<U*>(detail::CastBox(b, detail::KeyOf<U>()));
        if (!p) return nullptr;
        return std::shared_ptr<T>(detail::BoxOwner(b), p);
    }
    static void Push(lua_State* L, const std::shared_ptr<T>& v) { detail::PushShared<T>(L, v); }
    static std::string Expected(lua_State* L) { return detail::ClassName(L, detail::KeyOf<U>(), "object"); }
};

template <class T>
struct Stack<std::weak_ptr<T>> {
    using U = std::remove_cv_t<T>;
    static bool Is(lua_State* L, int i) { return Stack<std::shared_ptr<T>>::Is(L, i); }
    static std::weak_ptr<T> Get(lua_State* L, int i) { return Stack<std::shared_ptr<T>>::Get(L, i); }
    static void Push(lua_State* L, const std::weak_ptr<T>& v) { detail::PushWeak<T>(L, v); }
    static std::string Expected(lua_State* L) { return detail::ClassName(L, detail::KeyOf<U>(), "object"); }
};

// A raw pointer does not own: the object must outlive every Lua value that holds it.
template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
    using U = std::remove_cv_t<T>;
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || detail::ObjectAt<U>(L, i) != nullptr; }
    static T* Get(lua_State* L, int i) {
        detail::ObjectBox* b = detail::ToBox(L, i);
        if (!b || !detail::BoxAlive(b)) return nullptr;
        return static_cast<U*>(detail::CastBox(b, detail::KeyOf<U>()));
    }
    static void Push(lua_State* L, T* v) {
        if (!v) lua_pushnil(L);
        else detail::PushTyped<U>(L, const_cast<U*>(v), nullptr, nullptr);
    }
    static std::string Expected(lua_State* L) { return detail::ClassName(L, detail::KeyOf<U>(), "object"); }
};

// Any other class type is a bound class: taken by reference from its box, pushed as a copy.
template <class T>
struct Stack<T, std::enable_if_t<detail::IsBoundClass<T>>> {
    static bool Is(lua_State* L, int i) {
        detail::ObjectBox* b = detail::ToBox(L, i);
        return b && detail::CastBox(b, detail::KeyOf<T>()) != nullptr && detail::BoxAlive(b);
    }
    static T& Get(lua_State* L, int i) {
        return *static_cast<T*>(detail::CastBox(detail::ToBox(L, i), detail::KeyOf<T>()));
    }
    static void Push(lua_State* L, const T& v) { detail::PushShared<T>(L, std::make_shared<T>(v)); }
    static std::string Expected(lua_State* L) { return detail::ClassName(L, detail::KeyOf<T>(), "object"); }
};

// Scene objects and components cross as weak handles (engine::Ref<T>, engine/scene/Ref.h):
// the scene owns them. A handle is pushed as the most derived registered class of its target,
// whatever T is; a script that keeps one after its target has been destroyed reads it as
// absent when passing it on (nil to the host) and gets "<class> has been destroyed" when it
// uses it.
template <class T>
struct Stack<engine::Ref<T>> {
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || detail::ObjectAt<T>(L, i) != nullptr; }
    static engine::Ref<T> Get(lua_State* L, int i) {
        detail::ObjectBox* b = detail::ToBox(L, i);
        if (!b || !detail::BoxAlive(b)) return engine::Ref<T>();
        return engine::Ref<T>(static_cast<T*>(detail::CastBox(b, detail::KeyOf<T>())));
    }
    static void Push(lua_State* L, const engine::Ref<T>& r) {
        T* target = r.Get();
        if (!target) {
            lua_pushnil(L);
            return;
        }
        std::weak_ptr<void> weak = std::shared_ptr<void>(r.weak().lock(), target);
        detail::PushTyped<T>(L, target, nullptr, &weak);
    }
    static std::string Expected(lua_State* L) { return detail::ClassName(L, detail::KeyOf<T>(), "object"); }
};

// ---- lists and maps ----
// Pushed as proxies with Count, 0-based indexing, #, iter(); a list returned by value is a
// proxy over its own copy. Taken from a Lua sequence table or from a proxy of the same type.

template <class C>
struct Stack<C, std::enable_if_t<detail::IsContainer<C>>> {
    static bool Is(lua_State* L, int i) { return detail::IsContainerAt<C>(L, i); }
    static C Get(lua_State* L, int i) { return detail::ContainerAt<C>(L, i); }
    static void Push(lua_State* L, const C& v) {
        auto copy = std::make_shared<C>(v);
        C* raw = copy.get();
        detail::PushContainer<C>(L, raw, std::move(copy), false);
    }
    static std::string Expected(lua_State*) { return detail::ContainerName(detail::IsMap<C>::value); }
};

namespace detail {

// Pushes a result. References to containers and bound classes stay live (a proxy / a box that
// keeps `keep`, the owner, alive); everything else is pushed by value. Tuples push one value
// per element. Returns the number of values pushed.
template <class R>
int PushResult(lua_State* L, R&& r, const std::shared_ptr<void>& keep) {
    using D = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_lvalue_reference_v<R> && IsContainer<D>) {
        PushContainer<D>(L, const_cast<D*>(&r), keep, std::is_const_v<std::remove_reference_t<R>>);
        return 1;
    } else if constexpr (std::is_lvalue_reference_v<R> && IsBoundClass<D> &&
                         std::is_same_v<decltype(StackOf<D>::Get(nullptr, 0)), D&>) {
        PushTyped<D>(L, const_cast<D*>(&r), keep, nullptr);
        return 1;
    } else if constexpr (requires { std::tuple_size<D>::value; } && !IsContainer<D>) {
        return std::apply([L](auto&&... e) { (StackOf<decltype(e)>::Push(L, e), ...); return int(sizeof...(e)); }, r);
    } else {
        StackOf<R>::Push(L, r);
        return 1;
    }
}

}  // namespace detail

// Pushes any convertible value.
template <class T>
void Push(lua_State* L, const T& v) {
    StackOf<T>::Push(L, v);
}

}  // namespace engine::script

#include "engine/script/detail/Proxies.h"
