#pragma once
// A component kind as a script names it, for bound functions that take one: the class table
// (Framework.ButtonTrigger, Engine.AudioSource) or a name ("ButtonTrigger",
// "Framework.ButtonTrigger"). Any string or table is accepted as the argument; KindOf then
// raises engine::ArgumentError naming what was given when it is no registered kind, which
// says more than a type mismatch would.
#include <lua.hpp>

#include <string>

#include "engine/core/Errors.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/script/ClassTable.h"
#include "engine/script/Stack.h"

namespace engine {

struct ComponentKindArg {
    const ComponentKinds::Kind* kind = nullptr;
    std::string given;  // for the error: the name, or the class table's class
};

inline const ComponentKinds::Kind& KindOf(const ComponentKindArg& arg) {
    if (!arg.kind) throw ArgumentError(arg.given + " is not a component kind");
    return *arg.kind;
}

}  // namespace engine

namespace engine::script {

namespace detail {

// The kinds of class tables, kept per state in a registry table keyed by the class table: a
// light userdata of the kind, or false for a class that is no component kind. Class tables
// live as long as their state and kinds as long as the process, so an entry never goes stale.
inline const char& KindCacheKey() {
    static const char key = 0;
    return key;
}

// 1: a class table of a kind (*kind set); 0: a class table that is no kind; -1: no class table.
inline int KindOfClassTable(lua_State* L, int idx, const engine::ComponentKinds::Kind** kind) {
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    lua_pushlightuserdata(L, const_cast<char*>(&KindCacheKey()));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&KindCacheKey()));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(L, idx);
    lua_rawget(L, -2);
    if (lua_islightuserdata(L, -1)) {
        *kind = static_cast<const engine::ComponentKinds::Kind*>(lua_touserdata(L, -1));
        lua_pop(L, 2);
        return 1;
    }
    if (lua_isboolean(L, -1)) {
        lua_pop(L, 2);
        return 0;
    }
    lua_pop(L, 1);
    const ClassInfo* c = ClassOfTable(L, idx);
    if (!c) {
        lua_pop(L, 1);
        return -1;
    }
    const engine::ComponentKinds::Kind* k = engine::ComponentKinds::Find(c->type);
    if (!k) k = engine::ComponentKinds::Find(c->name);
    lua_pushvalue(L, idx);
    if (k) lua_pushlightuserdata(L, const_cast<engine::ComponentKinds::Kind*>(k));
    else lua_pushboolean(L, 0);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    *kind = k;
    return k ? 1 : 0;
}

}  // namespace detail

template <>
struct Stack<engine::ComponentKindArg> {
    // A bound call checks an argument (Is) right before it converts it (Get): the class table
    // Is resolved is remembered for that Get (the table is on the stack in between).
    struct Last {
        lua_State* L = nullptr;
        const void* table = nullptr;
        const engine::ComponentKinds::Kind* kind = nullptr;
    };
    static Last& last() {
        thread_local Last l;
        return l;
    }
    static bool Is(lua_State* L, int idx) {
        if (lua_type(L, idx) == LUA_TSTRING) return true;
        if (!lua_istable(L, idx)) return false;
        const engine::ComponentKinds::Kind* k = nullptr;
        const int found = detail::KindOfClassTable(L, idx, &k);
        last() = found == 1 ? Last{L, lua_topointer(L, idx), k} : Last{};
        return found >= 0;
    }
    static engine::ComponentKindArg Get(lua_State* L, int idx) {
        engine::ComponentKindArg arg;
        if (lua_type(L, idx) == LUA_TSTRING) {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            arg.kind = engine::ComponentKinds::Find(std::string_view(s, n));
            if (!arg.kind) arg.given = "\"" + std::string(s, n) + "\"";
        } else if (Last& l = last(); l.L == L && l.table == lua_topointer(L, idx) && l.kind) {
            arg.kind = l.kind;
        } else if (detail::KindOfClassTable(L, idx, &arg.kind) == 0) {
            const detail::ClassInfo* c = ClassOfTable(L, idx);
            arg.given = c ? c->name : std::string("a table");
        }
        return arg;
    }
    static void Push(lua_State* L, const engine::ComponentKindArg& arg) {
        if (arg.kind) lua_pushstring(L, arg.kind->className.c_str());
        else lua_pushnil(L);
    }
    static std::string Expected(lua_State*) { return "component class or name"; }
};

}  // namespace engine::script
