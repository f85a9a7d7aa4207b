// Conversions of engine::Value and engine::Json.
#include "engine/script/Stack.h"

#include <cmath>
#include <string>

#include "engine/core/Errors.h"
#include "engine/script/LuaFunctionRef.h"

namespace engine::script {

namespace {

// Converts dynamic values between Lua and the host in two families. JSON is copied deeply by the
// recursive pair ToJson and PushJson, which share a marker metatable kept in the registry so that
// arrays survive a round trip. Value is converted one level deep: scalars and strings are copied,
// while tables, functions and bound objects travel as handles that Push turns back into Lua
// values. In both families Is looks only at the outer value, so Get must still cope with what it
// finds inside.
char g_jsonArrayKey;
constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53

// Up to 2^53 a double holds every whole number exactly, so the casts to int64 that rely on this
// test lose nothing. 3.0 passes; 3.5, 1e300, NaN and infinity do not.
bool IsIntegral(double d) { return std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= kMaxExactInteger; }

// The metatable that marks tables made from JSON arrays (so an empty one stays an array).
void PushArrayMarker(lua_State* L) {
    // The address of a static variable serves as the registry key, so it cannot collide with
    // string keys. Each Lua state has its own registry and so gets its own marker, created on
    // first use.
    lua_pushlightuserdata(L, &g_jsonArrayKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, "array");
    lua_setfield(L, -2, "__jsontype");
    // The key and a second reference to the table are consumed by the rawset, leaving the marker
    // itself on top for the caller.
    lua_pushlightuserdata(L, &g_jsonArrayKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Compares metatables by identity, so a script's own metatable with the same __jsontype field does
// not count. The stack is left as it was on both paths.
bool HasArrayMarker(lua_State* L, int idx) {
    if (!lua_getmetatable(L, idx)) return false;
    PushArrayMarker(L);
    const bool marked = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return marked;
}

// Negative indices shift as soon as something is pushed, so they are fixed first: with five values
// on the stack, -1 becomes 5. Pseudo-indices such as the registry's are left alone.
int Absolute(lua_State* L, int idx) { return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1; }

engine::Json ToJson(lua_State* L, int idx, int depth) {
    idx = Absolute(L, idx);
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL: return nullptr;
        case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
        case LUA_TNUMBER: {
            const double d = lua_tonumber(L, idx);
            // JSON has no notation for NaN or infinity.
            if (!std::isfinite(d)) throw engine::FormatError("JSON cannot hold the number " + std::to_string(d));
            if (IsIntegral(d)) return static_cast<std::int64_t>(d);
            return d;
        }
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            return std::string(s, n);
        }
        case LUA_TLIGHTUSERDATA:
            if (lua_touserdata(L, idx) == nullptr) return nullptr;
            break;
        case LUA_TTABLE: {
            // As deep as JSON is read anywhere else, so what a script writes can be read back.
            if (depth >= engine::kMaxJsonDepth) throw engine::FormatError("table nested too deeply for JSON (a cycle?)");
            // For a marked table this length alone decides the output: holes within it become null
            // and keys outside it are left out. An unmarked empty table has length 0 and becomes
            // an object.
            const int n = static_cast<int>(lua_objlen(L, idx));
            bool array = HasArrayMarker(L, idx);
            if (!array && n > 0) {
                // A sequence 1..n with no other keys is an array.
                int keys = 0;
                // Counting keys tells a pure sequence from a mixed table: {10, 20, x=1} has length
                // 2 but three keys, so it becomes an object with keys "1", "2" and "x".
                lua_pushnil(L);
                while (lua_next(L, idx) != 0) {
                    ++keys;
                    lua_pop(L, 1);
                }
                array = keys == n;
            }
            if (array) {
                engine::Json out = engine::Json::array();
                for (int i = 1; i <= n; ++i) {
                    lua_rawgeti(L, idx, i);
                    out.push_back(ToJson(L, -1, depth + 1));
                    lua_pop(L, 1);
                }
                return out;
            }
            engine::Json out = engine::Json::object();
            lua_pushnil(L);
            while (lua_next(L, idx) != 0) {
                std::string key;
                // The type is tested before reading because lua_tolstring would change a number
                // key into a string in place and confuse the lua_next traversal.
                if (lua_type(L, -2) == LUA_TSTRING) {
                    size_t kn = 0;
                    const char* ks = lua_tolstring(L, -2, &kn);
                    key.assign(ks, kn);
                } else if (lua_type(L, -2) == LUA_TNUMBER) {
                    const double d = lua_tonumber(L, -2);
                    key = IsIntegral(d) ? std::to_string(static_cast<std::int64_t>(d)) : std::to_string(d);
                } else {
                    const std::string type = luaL_typename(L, -2);
                    lua_pop(L, 2);
                    throw engine::FormatError("JSON object keys must be strings, not " + type);
                }
                // The number key 1 and the string key "1" meet in one JSON member; the one visited
                // later wins, and lua_next promises no order.
                out[key] = ToJson(L, -1, depth + 1);
                lua_pop(L, 1);
            }
            return out;
        }
        default: break;
    }
    // Functions, threads, full userdata and non-null light userdata end up here.
    throw engine::FormatError(std::string("JSON cannot hold a ") + detail::TypeNameAt(L, idx));
}

void PushJson(lua_State* L, const engine::Json& v) {
    switch (v.type()) {
        // A nil would erase the member when stored in a table, or leave a hole in an array; the
        // null pointer keeps its place.
        case engine::Json::value_t::null: lua_pushlightuserdata(L, nullptr); return;
        case engine::Json::value_t::boolean: lua_pushboolean(L, v.get<bool>() ? 1 : 0); return;
        // Lua numbers are doubles, so integers beyond 2^53 are rounded: 9007199254740993 arrives
        // as 9007199254740992.
        case engine::Json::value_t::number_integer: lua_pushnumber(L, static_cast<lua_Number>(v.get<std::int64_t>())); return;
        case engine::Json::value_t::number_unsigned: lua_pushnumber(L, static_cast<lua_Number>(v.get<std::uint64_t>())); return;
        case engine::Json::value_t::number_float: lua_pushnumber(L, v.get<double>()); return;
        case engine::Json::value_t::string: {
            const auto& s = v.get_ref<const std::string&>();
            lua_pushlstring(L, s.data(), s.size());
            return;
        }
        case engine::Json::value_t::array: {
            lua_createtable(L, static_cast<int>(v.size()), 0);
            int i = 1;
            for (const auto& e : v) {
                PushJson(L, e);
                lua_rawseti(L, -2, i++);
            }
            PushArrayMarker(L);
            lua_setmetatable(L, -2);
            return;
        }
        case engine::Json::value_t::object: {
            lua_createtable(L, 0, static_cast<int>(v.size()));
            for (const auto& [k, e] : v.items()) {
                lua_pushlstring(L, k.data(), k.size());
                PushJson(L, e);
                lua_rawset(L, -3);
            }
            return;
        }
        // The bytes become a plain Lua string, so reading them back yields a JSON string, not a
        // binary value.
        case engine::Json::value_t::binary: {
            const auto& b = v.get_binary();
            lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
            return;
        }
        case engine::Json::value_t::discarded: lua_pushnil(L); return;
    }
    lua_pushnil(L);
}

}  // namespace

bool Stack<engine::Value>::Is(lua_State* L, int i) {
    switch (lua_type(L, i)) {
        case LUA_TNONE:
        case LUA_TNIL:
        case LUA_TBOOLEAN:
        case LUA_TNUMBER:
        case LUA_TSTRING:
        case LUA_TTABLE:
        case LUA_TFUNCTION: return true;
        // Only the presence of a box is tested; one whose object has been destroyed passes here
        // and becomes an empty Value in Get.
        case LUA_TUSERDATA: return detail::ToBox(L, i) != nullptr;
        default: return false;
    }
}

engine::Value Stack<engine::Value>::Get(lua_State* L, int i) {
    switch (lua_type(L, i)) {
        case LUA_TBOOLEAN: return engine::Value(lua_toboolean(L, i) != 0);
        case LUA_TNUMBER: {
            const double d = lua_tonumber(L, i);
            // Whole numbers become integers even if the script computed them as fractions: 84 / 2
            // gives the integer 42, while 0.5 stays a double.
            if (IsIntegral(d)) return engine::Value(static_cast<std::int64_t>(d));
            return engine::Value(d);
        }
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, i, &n);
            return engine::Value(std::string(s, n));
        }
        case LUA_TTABLE: return engine::Value(std::make_shared<LuaTableRef>(L, i));
        case LUA_TFUNCTION: return engine::Value(std::make_shared<LuaFunctionRef>(L, i));
        case LUA_TUSERDATA: {
            detail::ObjectBox* b = detail::ToBox(L, i);
            if (!b || !detail::BoxAlive(b)) return engine::Value();
            engine::ObjectHandle h;
            // The aliasing constructor shares the owner's reference count but points at the boxed
            // object. If the owner is empty, the handle does not keep the object alive.
            h.ptr = std::shared_ptr<void>(detail::BoxOwner(b), b->ptr);
            h.type = b->type;
            return engine::Value(std::move(h));
        }
        default: return engine::Value();
    }
}

void Stack<engine::Value>::Push(lua_State* L, const engine::Value& v) {
    const auto& s = v.Get();
    // The cases follow the order of the variant's alternatives, so reordering those means
    // renumbering these.
    switch (s.index()) {
        case 0: lua_pushnil(L); return;
        case 1: lua_pushboolean(L, std::get<bool>(s) ? 1 : 0); return;
        case 2: lua_pushnumber(L, static_cast<lua_Number>(std::get<std::int64_t>(s))); return;
        case 3: lua_pushnumber(L, std::get<double>(s)); return;
        case 4: {
            const auto& t = std::get<std::string>(s);
            lua_pushlstring(L, t.data(), t.size());
            return;
        }
        case 5: Stack<engine::Bytes>::Push(L, std::get<engine::Bytes>(s)); return;
        case 6: {
            const engine::ObjectHandle& h = std::get<engine::ObjectHandle>(s);
            if (!h.ptr) {
                lua_pushnil(L);
                return;
            }
            // Handles that Get made from tables and functions are recognised by type and
            // unwrapped; otherwise they would reach the script as boxed objects.
            if (h.type == typeid(LuaTableRef)) {
                static_cast<const LuaTableRef*>(h.ptr.get())->Push(L);
                return;
            }
            if (h.type == typeid(LuaFunctionRef)) {
                static_cast<const LuaFunctionRef*>(h.ptr.get())->Push(L);
                return;
            }
            detail::StateCore* core = detail::CoreOf(L);
            const detail::ClassInfo* cls = core->FindType(h.type);
            void* raw = h.ptr.get();
            if (cls && cls->dynamicType) {
                // The most derived registered class, as typed pushes of the object do.
                const std::type_index dyn(*cls->dynamicType(raw));
                if (dyn != cls->type) {
                    const detail::ClassInfo* d = core->FindType(dyn);
                    if (d && d->IsA(cls)) {
                        // A base subobject may lie at another address than the whole object, so
                        // the pointer must change together with the class. DownCast needs the old
                        // class as its source, hence this line before the assignment.
                        raw = detail::DownCast(d, cls, raw);
                        cls = d;
                    }
                }
            }
            // Types that were never registered still cross, under the opaque class.
            if (!cls) cls = core->opaque;
            detail::PushObject(L, cls, raw, h.ptr, nullptr, h.type);
            return;
        }
        default: lua_pushnil(L); return;
    }
}

// A table is accepted without looking inside, so Get can still throw for a nested function, an
// unusable key or too much depth.
bool Stack<engine::Json>::Is(lua_State* L, int i) {
    switch (lua_type(L, i)) {
        case LUA_TNONE:
        case LUA_TNIL:
        case LUA_TBOOLEAN:
        case LUA_TNUMBER:
        case LUA_TSTRING:
        case LUA_TTABLE: return true;
        case LUA_TLIGHTUSERDATA: return lua_touserdata(L, i) == nullptr;
        default: return false;
    }
}

engine::Json Stack<engine::Json>::Get(lua_State* L, int i) {
    const int top = lua_gettop(L);
    try {
        return ToJson(L, i, 0);
    } catch (...) {
        // An exception can leave keys and values of several nested traversals on the stack;
        // restoring the saved top drops them all before the caller sees the error.
        lua_settop(L, top);
        throw;
    }
}

void Stack<engine::Json>::Push(lua_State* L, const engine::Json& v) { PushJson(L, v); }

}  // namespace engine::script
