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

template <>
struct Stack<engine::ComponentKindArg> {
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING || ClassOfTable(L, idx) != nullptr; }
    static engine::ComponentKindArg Get(lua_State* L, int idx) {
        engine::ComponentKindArg arg;
        if (lua_type(L, idx) == LUA_TSTRING) {
            arg.given = std::string("\"") + lua_tostring(L, idx) + "\"";
            arg.kind = engine::ComponentKinds::Find(std::string_view(lua_tostring(L, idx)));
        } else if (const detail::ClassInfo* c = ClassOfTable(L, idx)) {
            arg.given = c->name;
            arg.kind = engine::ComponentKinds::Find(c->type);
            if (!arg.kind) arg.kind = engine::ComponentKinds::Find(c->name);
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
