// The class registry: class tables and metatables, object boxes, the shared metamethods and
// the error texts of bound calls.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/script/Class.h"
#include "engine/script/detail/Core.h"
#include "engine/script/detail/Proxies.h"
#include "engine/script/detail/StateSetup.h"

namespace engine::script::detail {

namespace {

// Only its address is used: as a light userdata it makes a registry key that no string or number
// key can equal.
char g_coreKey;

// Instance __index of a class with properties: methods first (the flattened table of the
// class and its bases), then property getters (chained to the bases'), then the
// missing-member error. A class without properties has the methods table itself as __index.
const char* kIndexFactory = R"lua(
local methods, getters, missing = ...
local rawget = rawget
return function(self, k)
  local m = rawget(methods, k)
  if m ~= nil then return m end
  local g = getters[k]
  if g ~= nil then return g(self) end
  return missing(self, k)
end
)lua";

// Converts a copy, because lua_tostring turns a number into a string in place and would change the
// caller's key. Other types give their type name, so a table used as a key reads as "<table>".
std::string KeyText(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER) {
        lua_pushvalue(L, idx);
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    return std::string("<") + luaL_typename(L, idx) + ">";
}

// Runs a body that may own C++ objects and raises only after it has returned, because lua_error
// leaves the function at once and could skip the destructors of strings still in scope. A body
// reports failure by leaving the message on top and returning kRaise. Other results pass through,
// and callers such as StaticIndexRest use them as codes of their own.
int RaiseBody(lua_State* L, int (*body)(lua_State*)) {
    int rc;
    {
        try {
            rc = body(L);
        } catch (const std::exception& e) {
            rc = HostError(L, nullptr, e.what());
        }
    }
    if (rc == kRaise) return lua_error(L);
    return rc;
}

const ClassInfo* InfoAt(lua_State* L, int upvalue) {
    return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
}

// ---- shared metamethods ----

int BoxGc(lua_State* L) {
    if (ObjectBox* b = ToBox(L, 1)) {
        // The box was built by placement new in memory that Lua owns, so its destructor has to be
        // called by hand. It drops the strong or weak reference to the object; Lua frees the
        // memory itself.
        b->~ObjectBox();
        b->magic = 0;
    }
    return 0;
}

// Compares control blocks instead of pointers, which also works once a weak reference has expired.
// Neither side ordering before the other means one and the same block, so a strong box and a weak
// box of one object match.
bool SameOwner(const ObjectBox* a, const ObjectBox* b) {
    std::weak_ptr<void> wa = a->weak ? a->weakRef : std::weak_ptr<void>(a->strong);
    std::weak_ptr<void> wb = b->weak ? b->weakRef : std::weak_ptr<void>(b->strong);
    return !wa.owner_before(wb) && !wb.owner_before(wa);
}

int BoxEqBody(lua_State* L) {
    ObjectBox* a = ToBox(L, 1);
    ObjectBox* b = ToBox(L, 2);
    // The id alone is not enough: it can be the address of a freed object that a new one has taken
    // over. The owners tell the two apart.
    lua_pushboolean(L, a && b && a->id == b->id && SameOwner(a, b));
    return 1;
}
int BoxEq(lua_State* L) { return RaiseBody(L, &BoxEqBody); }

int BoxToString(lua_State* L) {
    ObjectBox* b = ToBox(L, 1);
    if (!b) {
        lua_pushstring(L, "object");
        return 1;
    }
    // Only plain pointers are in use here, so an error raised inside lua_pushfstring has no
    // destructor to skip and RaiseBody is not needed.
    if (!BoxAlive(b)) lua_pushfstring(L, "%s (destroyed)", b->cls->name.c_str());
    else lua_pushfstring(L, "%s: %p", b->cls->name.c_str(), b->id);
    return 1;
}

int MissingMemberBody(lua_State* L) {
    ObjectBox* b = ToBox(L, 1);
    const std::string cls = b ? b->cls->name : TypeNameAt(L, 1);
    return PushError(L, "no member '" + KeyText(L, 2) + "' in " + cls);
}
int MissingMember(lua_State* L) { return RaiseBody(L, &MissingMemberBody); }

// __newindex(self, k, v): upvalues setters, getters, class.
int InstanceNewIndexBody(lua_State* L) {
    lua_pushvalue(L, 2);
    // Not a raw read: SetBase chains the setters table to the base class's through __index, and
    // this is how inherited setters are found. The getters are read the same way below, so an
    // inherited getter without a setter also gives the read-only error.
    lua_gettable(L, lua_upvalueindex(1));
    if (lua_isfunction(L, -1)) return 1;  // the setter, called by the caller
    lua_pop(L, 1);
    ObjectBox* b = ToBox(L, 1);
    const std::string cls = b ? b->cls->name : InfoAt(L, 3)->name;
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    const bool readable = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (readable) return PushError(L, "property '" + KeyText(L, 2) + "' of " + cls + " is read-only");
    return PushError(L, "no member '" + KeyText(L, 2) + "' in " + cls);
}
int InstanceNewIndex(lua_State* L) {
    // RaiseBody comes back only when a setter was found, since both failures raise. The setter is
    // called out here, when the body's strings are gone, because an error in it could jump past
    // them.
    RaiseBody(L, &InstanceNewIndexBody);
    // The setter is on top: call it with (self, value). Its own errors are raised by its thunk.
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
}

// Class table __index(t, k) past the static getters: instance methods (Class.Method(obj, ...)),
// then the base classes' members. Returns 1 with the value on top, or 2 with a static getter
// of a base class on top (to be called), or raises.
int StaticIndexBody(lua_State* L) {
    const ClassInfo* info = InfoAt(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->methods);
    lua_pushvalue(L, 2);
    // Raw, because a plain read of the methods table would end in MissingMethod and raise before
    // the base classes were tried. The raw reads of the base class tables below likewise keep each
    // base from starting a search of its own.
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);
    // Goes from the nearest base upwards, and in each class looks at the table's own entries
    // before the static getters. If C derives from B and B from A, the order is B's entries, B's
    // getters, A's entries, A's getters, so the nearer class wins.
    for (const ClassInfo* c = info->base; c; c = c->base) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->classTable);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 2);
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->staticGetters);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) return 2;
        lua_pop(L, 2);
    }
    return PushError(L, "no member '" + KeyText(L, 2) + "' in " + info->name);
}
int StaticIndexRest(lua_State* L) {
    lua_settop(L, 2);
    // With code 2 the getter on top is called without arguments and its result takes its place.
    // With code 1 the value is already on top; what lies below it is dropped by Lua, as one result
    // is returned.
    if (RaiseBody(L, &StaticIndexBody) == 2) lua_call(L, 0, 1);
    return 1;
}

// Class table __newindex(t, k, v) past its own static setters: the base classes' setters
// (returns 2 with the setter on top), else the read-only / no-member error.
int StaticNewIndexBody(lua_State* L) {
    const ClassInfo* info = InfoAt(L, 1);
    for (const ClassInfo* c = info->base; c; c = c->base) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->staticSetters);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) return 2;
        lua_pop(L, 2);
    }
    bool readable = false;
    // Starts at the class itself, unlike the loop above: its own setters were already tried by the
    // closure from kStaticFactory, but its own getters were not, and a getter without a setter is
    // what makes a property read-only.
    for (const ClassInfo* c = info; c && !readable; c = c->base) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->staticGetters);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        readable = !lua_isnil(L, -1);
        lua_pop(L, 2);
    }
    if (readable) return PushError(L, "property '" + KeyText(L, 2) + "' of " + info->name + " is read-only");
    return PushError(L, "no member '" + KeyText(L, 2) + "' in " + info->name);
}
int StaticNewIndexRest(lua_State* L) {
    lua_settop(L, 3);
    if (RaiseBody(L, &StaticNewIndexBody) == 2) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
    }
    return 0;
}

// Class(...) is Class.New(...).
int ClassCallBody(lua_State* L) {
    lua_pushstring(L, "New");
    // A raw read of the class table, so a New that only a base class has is not used: such a class
    // reports that it has no constructor.
    lua_rawget(L, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return PushError(L, InfoAt(L, 1)->name + " has no constructor");
    }
    return 1;
}
int ClassCall(lua_State* L) {
    RaiseBody(L, &ClassCallBody);
    // Puts New where the class table was, so that the arguments follow it directly. Class(1, 2)
    // has the stack class, 1, 2, New; it becomes New, 1, 2 and the call takes 3 - 1 = 2 arguments.
    // The results then start at slot 1, and the top is their number.
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int ClassToString(lua_State* L) {
    lua_pushfstring(L, "class %s", InfoAt(L, 1)->name.c_str());
    return 1;
}

int OverloadDispatchBody(lua_State* L) {
    auto* list = static_cast<OverloadList*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Candidates are tried in the order they were added and the first match runs, so a wide
    // overload added early hides a narrower one added after it.
    for (const Overload& o : list->entries)
        if (o.match(L, o.payload)) return o.run(L, o.payload);
    // A method called on something else: the first candidate's check names the bad self.
    if (list->firstArg == 2 && !list->entries.empty() && !ToBox(L, 1)) return list->entries.front().run(L, list->entries.front().payload);
    // One candidate takes this many arguments: its own check names the bad one.
    const int given = lua_gettop(L) - list->firstArg + 1;
    const Overload* only = nullptr;
    int candidates = 0;
    for (const Overload& o : list->entries) {
        // Self is not counted. For obj:M(5, 6) the top is 3 and firstArg is 2, so given is 3 - 2 +
        // 1 = 2; a static call with the same arguments has top 2 and firstArg 1, which also gives
        // 2.
        if (o.arity == given) {
            only = &o;
            ++candidates;
        }
    }
    // Running a candidate that did not match is meant to produce its precise error. With none or
    // several of this arity there is no single one to ask, so the message lists the types that
    // were passed, such as "(number, string)".
    if (candidates == 1) return only->run(L, only->payload);
    std::string types;
    for (int i = list->firstArg; i <= lua_gettop(L); ++i) {
        if (!types.empty()) types += ", ";
        types += TypeNameAt(L, i);
    }
    return PushError(L, "no overload of '" + list->name + "' in " + list->owner + " takes (" + types + ")");
}
int OverloadDispatch(lua_State* L) { return RaiseBody(L, &OverloadDispatchBody); }

int RegistryRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

// Class table __index and __newindex: static getters and setters are closures looked up in a
// table (compiled by the JIT), the rest goes to the C fallbacks.
const char* kStaticFactory = R"lua(
local getters, setters, index, newindex = ...
return function(t, k)
  local g = getters[k]
  if g ~= nil then return g() end
  return index(t, k)
end, function(t, k, v)
  local s = setters[k]
  if s ~= nil then return s(v) end
  return newindex(t, k, v)
end
)lua";


// __index of a methods table: the member is missing (the methods table is flattened).
int MissingMethodBody(lua_State* L) {
    // Reached when the methods table itself is the instance __index. Slot 1 then holds that table
    // and not the object, so the class name has to come from the upvalue.
    return PushError(L, "no member '" + KeyText(L, 2) + "' in " + InfoAt(L, 1)->name);
}
int MissingMethod(lua_State* L) { return RaiseBody(L, &MissingMethodBody); }

bool HasProperties(const ClassInfo* c) {
    // One getter anywhere in the chain is enough. Setters play no part, since writes go through
    // __newindex whatever __index is.
    for (; c; c = c->base)
        if (c->ownGetters > 0) return true;
    return false;
}

// Sets the instance __index of c: its methods table, or the closure once it has properties.
void UpdateIndex(lua_State* L, ClassInfo* c) {
    // Runs when a class is defined, when it gets a base and when it or an ancestor gains its first
    // getter: the moments at which the answer of HasProperties can change.
    StateCore* core = CoreOf(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->metatable);
    if (HasProperties(c)) {
        // Built once per class. The closure holds the methods and getters tables themselves, not
        // their contents, so members added later are seen without a new one. It reads the methods
        // with rawget, as a plain read would raise in MissingMethod before the getters had their
        // turn.
        if (c->indexClosure == LUA_NOREF) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, core->indexFactory);
            lua_rawgeti(L, LUA_REGISTRYINDEX, c->methods);
            lua_rawgeti(L, LUA_REGISTRYINDEX, c->getters);
            lua_rawgeti(L, LUA_REGISTRYINDEX, core->missingMember);
            lua_call(L, 3, 1);
            c->indexClosure = RegistryRef(L);
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->indexClosure);
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->methods);
    }
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

bool DefinesMethod(const ClassInfo* c, const std::string& name) {
    for (const auto& m : c->ownMethods)
        if (m == name) return true;
    return false;
}

// The class of c's chain whose own method `name` c sees (nullptr when none).
const ClassInfo* MethodOwner(const ClassInfo* c, const std::string& name) {
    for (; c; c = c->base)
        if (DefinesMethod(c, name)) return c;
    return nullptr;
}

// The value on top becomes method `name` of cls and of every descendant that inherits it.
void SetMethod(lua_State* L, ClassInfo* cls, const char* name) {
    StateCore* core = CoreOf(L);
    // Has to come before the loop: MethodOwner goes by ownMethods, and without this entry it would
    // not name cls as the owner, so that even cls itself would be skipped.
    if (!DefinesMethod(cls, name)) cls->ownMethods.emplace_back(name);
    for (auto& [key, info] : core->byKey) {
        ClassInfo* d = info.get();
        // Leaves out classes that see a nearer definition. Say C derives from B and B from A: a
        // new method of A is written to all three, but if B has its own method of that name,
        // MethodOwner gives B for both B and C, and only A changes.
        if (!d->IsA(cls) || MethodOwner(d, name) != cls) continue;
        lua_rawgeti(L, LUA_REGISTRYINDEX, d->methods);
        lua_pushstring(L, name);
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Creates `path` ("A.B.C") and leaves its table on the stack.
void PushModuleTable(lua_State* L, std::string_view path) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        const std::string part(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        lua_getfield(L, -1, part.c_str());
        // A value at this name that is not a table is replaced by a new table. For "A.B" the loop
        // finds or makes A, then B inside it, and removes the parent each time, so that one table
        // is left on the stack.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
}

}  // namespace

// Works from any coroutine of the state, since they share one registry. Gives null when
// InstallCore has not run, because lua_touserdata returns null for nil.
StateCore* CoreOf(lua_State* L) {
    lua_pushlightuserdata(L, &g_coreKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* c = static_cast<StateCore*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return c;
}

void InstallCore(lua_State* L, StateCore* core) {
    // This comes first because DefineClass, at the end, finds the core through CoreOf. It also
    // uses the factories and shared functions stored in between, so they have to be ready by then.
    // The registry holds a bare pointer and does not keep the core alive.
    lua_pushlightuserdata(L, &g_coreKey);
    lua_pushlightuserdata(L, core);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_newtable(L);  // object cache, weak values
    lua_newtable(L);
    // With weak values the collector can take a box that only the cache still holds. A strong
    // cache would keep each cached object's box, and the owner reference in it, until the state
    // closes.
    lua_pushstring(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    core->objectCache = RegistryRef(L);
    // Holds the payloads of bound functions. The overload lists keep plain C++ pointers to them,
    // which the collector cannot see, so the references in this table are what keeps those
    // pointers valid.
    lua_newtable(L);
    core->anchors = RegistryRef(L);

    // The loaded chunk is itself the factory, so it is stored without being run. UpdateIndex calls
    // it with the tables of one class and gets that class's closure back; DefineClass uses the
    // static factory in the same way.
    if (luaL_loadbuffer(L, kIndexFactory, std::strlen(kIndexFactory), "=qb.index") != 0) lua_error(L);
    core->indexFactory = RegistryRef(L);
    if (luaL_loadbuffer(L, kStaticFactory, std::strlen(kStaticFactory), "=qb.static") != 0) lua_error(L);
    core->staticFactory = RegistryRef(L);

    // One function object serves all classes: Lua calls __eq for two userdata with different
    // metatables only if both hold the same function. A function pushed anew for each class would
    // make boxes of a base and a derived class unequal without BoxEq being asked.
    lua_pushcfunction(L, &BoxEq);
    core->sharedEq = RegistryRef(L);
    lua_pushcfunction(L, &BoxGc);
    core->sharedGc = RegistryRef(L);
    lua_pushcfunction(L, &BoxToString);
    core->sharedToString = RegistryRef(L);
    lua_pushcfunction(L, &MissingMember);
    core->missingMember = RegistryRef(L);

    // The class of last resort: PushShared uses it for objects whose C++ type has no class of its
    // own.
    core->opaque = DefineClass(L, "Engine.Object", KeyOf<ObjectBox>(), typeid(ObjectBox), nullptr, nullptr);
}

ClassInfo* DefineClass(lua_State* L, std::string_view path, const void* key, const std::type_info& type,
                       bool (*alive)(void*), const void* (*identity)(void*)) {
    StateCore* core = CoreOf(L);
    // A second definition under the same key returns the first record as it is; the new path,
    // alive and identity are ignored.
    if (auto it = core->byKey.find(key); it != core->byKey.end()) return it->second.get();
    auto info = std::make_unique<ClassInfo>();
    ClassInfo* c = info.get();
    c->name = std::string(path);
    c->key = key;
    c->type = type;
    c->alive = alive;
    c->identity = identity;
    for (int* slot : {&c->methods, &c->getters, &c->setters, &c->staticGetters, &c->staticSetters}) {
        lua_newtable(L);
        *slot = RegistryRef(L);
    }

    lua_rawgeti(L, LUA_REGISTRYINDEX, c->methods);
    lua_newtable(L);
    // The closures of this class carry its record as a bare pointer. That holds because byKey owns
    // the record through a unique_ptr, so it stays at its address when the map grows.
    lua_pushlightuserdata(L, c);
    lua_pushcclosure(L, &MissingMethod, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    // Instance metatable (its __index is set below, by UpdateIndex).
    lua_newtable(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->setters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->getters);
    lua_pushlightuserdata(L, c);
    lua_pushcclosure(L, &InstanceNewIndex, 3);
    lua_setfield(L, -2, "__newindex");
    lua_rawgeti(L, LUA_REGISTRYINDEX, core->sharedEq);
    lua_setfield(L, -2, "__eq");
    lua_rawgeti(L, LUA_REGISTRYINDEX, core->sharedGc);
    lua_setfield(L, -2, "__gc");
    lua_rawgeti(L, LUA_REGISTRYINDEX, core->sharedToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushstring(L, c->name.c_str());
    lua_setfield(L, -2, "__name");
    c->metatable = RegistryRef(L);

    // Class table at its path.
    PushModuleTable(L, path);
    // The table found at the path may already have contents, for instance when it was made on the
    // way to a longer path. It becomes the class table and keeps them; only its metatable is new.
    lua_newtable(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, core->staticFactory);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->staticGetters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->staticSetters);
    lua_pushlightuserdata(L, c);
    lua_pushcclosure(L, &StaticIndexRest, 1);
    lua_pushlightuserdata(L, c);
    lua_pushcclosure(L, &StaticNewIndexRest, 1);
    lua_call(L, 4, 2);
    // The factory returns __index first and __newindex second, so __newindex is on top and is
    // stored first. The metatable is then at -3, and at -2 for the second store.
    lua_setfield(L, -3, "__newindex");
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, c);
    lua_pushcclosure(L, &ClassCall, 1);
    lua_setfield(L, -2, "__call");
    lua_pushlightuserdata(L, c);
    lua_pushcclosure(L, &ClassToString, 1);
    lua_setfield(L, -2, "__tostring");
    lua_setmetatable(L, -2);
    c->classTable = RegistryRef(L);

    core->byType[c->type] = c;
    core->byKey.emplace(key, std::move(info));
    UpdateIndex(L, c);
    return c;
}

void SetBase(lua_State* L, ClassInfo* cls, const ClassInfo* base, void* (*up)(void*), void* (*down)(void*)) {
    cls->base = base;
    cls->toBase = up;
    cls->fromBase = down;
    const std::pair<int, int> chains[] = {{cls->getters, base->getters}, {cls->setters, base->setters}};
    for (const auto& [own, inherited] : chains) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, own);
        // Accessors are chained and not copied, so a getter or setter that the base gains later is
        // found from cls at once, unless cls has its own of that name.
        lua_newtable(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, inherited);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    // Methods are flattened: the base's (own and inherited) are copied unless overridden.
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->methods);
    // This copies the base's table as it is now, so the base's own base has to be set before this
    // call, or its methods are missing here. Methods that the base gains later arrive through
    // SetMethod, which visits the descendants.
    lua_rawgeti(L, LUA_REGISTRYINDEX, base->methods);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // The type is tested first because lua_tostring would turn a number key into a string in
        // place, and lua_next could then lose its position.
        if (lua_type(L, -2) == LUA_TSTRING && !DefinesMethod(cls, lua_tostring(L, -2))) {
            // Doubles the key, as lua_rawset uses up one copy and lua_next needs the other to go
            // on. The stack is then own methods, base methods, key, key, value, which puts the
            // table to write at -5.
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -5);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 2);
    UpdateIndex(L, cls);
}

void AddFunction(lua_State* L, ClassInfo* cls, const char* name, bool isStatic, lua_CFunction single,
                 bool (*match)(lua_State*, void*), int (*run)(lua_State*, void*), int arity) {
    StateCore* core = CoreOf(L);
    auto& lists = isStatic ? cls->staticOverloads : cls->methodOverloads;
    // The address of this list becomes the upvalue of OverloadDispatch, so the entry has to stay
    // in place for as long as that closure can be called.
    OverloadList& list = lists[name];
    if (list.name.empty()) {
        list.name = name;
        list.owner = cls->name;
        list.firstArg = isStatic ? 1 : 2;
    }
    // Expects the payload userdata on top of the stack and pops it at the end. Its name pointer is
    // taken from the list's own string, so it does not depend on how long the caller's text lives.
    auto* head = static_cast<PayloadHead*>(lua_touserdata(L, -1));
    head->name = list.name.c_str();
    head->cls = cls;
    list.entries.push_back({match, run, head, arity});
    lua_rawgeti(L, LUA_REGISTRYINDEX, core->anchors);
    lua_pushvalue(L, -2);
    luaL_ref(L, -2);
    lua_pop(L, 1);

    // A lone candidate is bound directly, with its payload as the upvalue. The second one replaces
    // that closure by the dispatcher, which reads the list at each call; with the third, the list
    // has three entries and a new dispatcher closure points to the same list.
    if (list.entries.size() == 1) {
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, single, 1);
    } else {
        lua_pushlightuserdata(L, &list);
        lua_pushcclosure(L, &OverloadDispatch, 1);
    }
    if (isStatic) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classTable);
        lua_pushstring(L, name);
        lua_pushvalue(L, -3);
        // Raw, because a plain store would go to the class table's __newindex, which raises for a
        // name without a static setter. Derived classes get no copy: StaticIndexBody finds the
        // function through the chain.
        lua_rawset(L, -3);
        lua_pop(L, 2);
    } else {
        SetMethod(L, cls, name);
    }
    // Both branches have already popped the closure, so this removes the payload, which the
    // anchors table now keeps.
    lua_pop(L, 1);
}

// f takes the place of all overloads of that name. As their list is dropped, a later AddFunction
// with the same name starts again with a single candidate. Lua calls f directly, without a
// payload.
void AddRawFunction(lua_State* L, ClassInfo* cls, const char* name, bool isStatic, lua_CFunction f) {
    (isStatic ? cls->staticOverloads : cls->methodOverloads).erase(name);
    lua_pushcfunction(L, f);
    if (isStatic) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classTable);
        lua_pushstring(L, name);
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
        lua_pop(L, 2);
    } else {
        SetMethod(L, cls, name);
    }
}

void AddAccessor(lua_State* L, ClassInfo* cls, const char* name, bool isStatic, bool setter) {
    // Takes the accessor function from the top of the stack and pops it. An accessor that the
    // class already has under this name is overwritten.
    const int table = isStatic ? (setter ? cls->staticSetters : cls->staticGetters) : (setter ? cls->setters : cls->getters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, table);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
    // The first instance getter moves the class and its descendants from the plain methods table
    // to the index closure. Later getters need no update, as the closures read the same tables.
    // Redefining a getter raises the count again, which does no harm because it is only compared
    // with zero.
    if (!isStatic && !setter && cls->ownGetters++ == 0) {
        for (auto& [key, info] : CoreOf(L)->byKey)
            if (info->IsA(cls)) UpdateIndex(L, info.get());
    }
}

ClassInfo* NewProxyClass(lua_State* L, const void* key, const std::type_info& type, bool map, lua_CFunction index,
                         lua_CFunction newindex, const luaL_Reg* methods) {
    StateCore* core = CoreOf(L);
    auto info = std::make_unique<ClassInfo>();
    ClassInfo* c = info.get();
    c->name = map ? "Engine.Map" : "Engine.List";
    c->key = key;
    c->type = type;
    // PushObject then skips the cache and makes a new box at each push. Two boxes of the same
    // container are therefore different userdata, which compare equal only through the shared
    // __eq.
    c->cacheable = false;
    lua_newtable(L);
    for (const luaL_Reg* r = methods; r->name; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, -2, r->name);
    }
    const int methodsAt = lua_gettop(L);
    lua_newtable(L);  // metatable
    lua_pushvalue(L, methodsAt);
    lua_pushcclosure(L, index, 1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, newindex);
    lua_setfield(L, -2, "__newindex");
    // The length function comes in with the methods under the name __len. It goes into the
    // metatable, where Lua looks for it, and is cleared from the methods table further down. A
    // list without it only stores nil, which changes nothing.
    lua_getfield(L, methodsAt, "__len");
    lua_setfield(L, -2, "__len");
    lua_rawgeti(L, LUA_REGISTRYINDEX, core->sharedGc);
    lua_setfield(L, -2, "__gc");
    lua_rawgeti(L, LUA_REGISTRYINDEX, core->sharedEq);
    lua_setfield(L, -2, "__eq");
    lua_pushstring(L, c->name.c_str());
    lua_setfield(L, -2, "__name");
    c->metatable = RegistryRef(L);
    lua_pushnil(L);
    lua_setfield(L, methodsAt, "__len");
    c->methods = RegistryRef(L);
    core->byType[c->type] = c;
    // The key has to be new: unlike DefineClass, this function does not look for an existing
    // record, and emplace would not replace one.
    core->byKey.emplace(key, std::move(info));
    return c;
}

int ProxyMethodNotFound(lua_State* L, bool map) {
    return PushError(L, "no member '" + KeyText(L, 2) + "' in " + (map ? "Engine.Map" : "Engine.List"));
}

std::string ContainerName(bool map) { return map ? "map (table or Engine.Map)" : "list (table or Engine.List)"; }

namespace {
// Same control block, without making weak_ptr temporaries (no reference-count traffic).
template <class A, class B>
bool SameBlock(const A& a, const B& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

void PushObject(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> strong,
                const std::weak_ptr<void>* weak, std::type_index storedType) {
    PushObject(L, CoreOf(L), cls, ptr, std::move(strong), weak, storedType);
}

void PushObject(lua_State* L, StateCore* core, const ClassInfo* cls, void* ptr, std::shared_ptr<void> strong,
                const std::weak_ptr<void>* weak, std::type_index storedType) {
    // The id is both the key in the cache and what BoxEq compares. A class without an identity
    // function uses the pointer itself.
    const void* id = cls->identity ? cls->identity(ptr) : ptr;
    const bool cache = cls->cacheable;
    if (cache) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, core->objectCache);
        lua_pushlightuserdata(L, const_cast<void*>(id));
        lua_rawget(L, -2);
        // The cache holds only boxes of this layer.
        if (ObjectBox* b = FastBox(L, -1)) {
            // A cached box is reused only if it still stands for this object, with the same kind
            // of ownership and a class that is cls or derives from it. A box made for a base class
            // does not serve when the derived class is asked for, nor does one left from a freed
            // object at the same address. In these cases a new box takes over the cache entry.
            bool same = b->id == id && b->weak == (weak != nullptr) && b->cls->IsA(cls) && BoxAlive(b);
            if (same) {
                if (weak) same = b->weak ? SameBlock(*weak, b->weakRef) : SameBlock(*weak, b->strong);
                else same = b->weak ? SameBlock(strong, b->weakRef) : SameBlock(strong, b->strong);
            }
            if (same) {
                lua_remove(L, -2);
                return;
            }
        }
        lua_pop(L, 1);
    }
    auto* b = new (lua_newuserdata(L, sizeof(ObjectBox))) ObjectBox();
    b->cls = cls;
    b->ptr = ptr;
    b->id = id;
    // Types without a class share the opaque one, which cannot tell them apart, so the box itself
    // records the C++ type the caller stored.
    b->type = cls == core->opaque ? storedType : cls->type;
    if (weak) {
        b->weak = true;
        b->weakRef = *weak;
    } else {
        b->strong = std::move(strong);
    }
    // The metatable, and __gc with it, is set only once the box is constructed and filled. Set
    // earlier, it would let BoxGc run a destructor on raw memory.
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
    lua_setmetatable(L, -2);
    if (cache) {
        lua_pushlightuserdata(L, const_cast<void*>(id));
        lua_pushvalue(L, -2);
        // The cache table has stayed on the stack since the lookup. With the box, the id and a
        // second copy of the box above it, it is at -4; the next line removes it and leaves the
        // box.
        lua_rawset(L, -4);
        lua_remove(L, -2);
    }
}

void PushShared(lua_State* L, StateCore* core, const void* key, void* raw, const void* owner,
                std::shared_ptr<void> (*ownerOf)(const void*),
                bool (*ownedBy)(const void*, const std::shared_ptr<void>*, const std::weak_ptr<void>*),
                const std::type_info& storedType) {
    if (!raw) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = core->Find(key);
    if (cls && cls->dynamicType) {
        // An object held by a base pointer is pushed as its actual class if that one is registered
        // below cls. A Circle stored as Shape becomes a Circle box, and DownCast adjusts raw
        // because the Circle may start at another address than its Shape part. With no class for
        // Circle it stays a Shape.
        const std::type_info& dyn = *cls->dynamicType(raw);
        if (dyn != storedType) {
            const ClassInfo* d = core->FindType(dyn);
            if (d && d->IsA(cls)) {
                raw = DownCast(d, cls, raw);
                cls = d;
            }
        }
    }
    if (!cls) cls = core->opaque;
    if (cls->cacheable) {
        // An object already in Lua comes back as its box, without touching its owner count.
        const void* id = cls->identity ? cls->identity(raw) : raw;
        lua_rawgeti(L, LUA_REGISTRYINDEX, core->objectCache);
        lua_pushlightuserdata(L, const_cast<void*>(id));
        lua_rawget(L, -2);
        // The cache table can go at once: after a miss, PushObject fetches it again and stores the
        // new box.
        lua_remove(L, -2);
        if (ObjectBox* b = FastBox(L, -1)) {
            // ownedBy compares the owners in place. Only after a miss does ownerOf produce the
            // shared_ptr that the new box keeps. A weak box is passed over, as this call has to
            // hand out a strong one.
            if (b->id == id && !b->weak && b->cls->IsA(cls) && BoxAlive(b) && ownedBy(owner, &b->strong, nullptr)) return;
        }
        lua_pop(L, 1);
    }
    PushObject(L, core, cls, raw, ownerOf(owner), nullptr, storedType);
}

void PushWhere(lua_State* L) {
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar)) break;
        // C functions have no current line, and chunks named "=qb." are the layer's own closures
        // such as "=qb.index". Both are passed over, so a missing member is reported at the script
        // line that asked for it.
        if (ar.currentline > 0 && std::strncmp(ar.source, "=qb.", 4) != 0) {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
    }
    // The empty string keeps the stack the same in both outcomes: PushError joins exactly two
    // values.
    lua_pushliteral(L, "");
}

int PushError(lua_State* L, const std::string& text) {
    PushWhere(L);
    lua_pushlstring(L, text.data(), text.size());
    lua_concat(L, 2);
    // Nothing is raised yet: the message waits on the stack until a caller such as RaiseBody sees
    // this code and has let go of its C++ objects.
    return kRaise;
}

int ArgError(lua_State* L, const char* fname, int argNo, const std::string& expected, int idx) {
    std::string got = TypeNameAt(L, idx);
    // Where an integer is expected, the type "number" would not explain the refusal, so the value
    // is shown: passing 2.5 gives "bad argument #1 to 'F' (int expected, got 2.5)".
    if (lua_type(L, idx) == LUA_TNUMBER && expected.find("int") != std::string::npos) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14g", lua_tonumber(L, idx));
        got = buf;
    }
    return PushError(L, "bad argument #" + std::to_string(argNo) + " to '" + (fname ? fname : "?") + "' (" + expected +
                            " expected, got " + got + ")");
}

int ArityError(lua_State* L, const char* fname, int expected, int got) {
    return PushError(L, "wrong number of arguments to '" + std::string(fname ? fname : "?") + "' (" +
                            std::to_string(expected) + " expected, got " + std::to_string(got) + ")");
}

int SelfError(lua_State* L, const char* fname, const std::string& expected, int idx) {
    return PushError(L, "bad self to '" + std::string(fname ? fname : "?") + "' (" + expected + " expected, got " +
                            TypeNameAt(L, idx) + "; call it with ':')");
}

int DestroyedError(lua_State* L, const ClassInfo* cls) { return PushError(L, cls->name + " has been destroyed"); }

int HostError(lua_State* L, const char* kind, const char* what) {
    std::string text;
    // The kind is left out when it is null or says the same as the message, which would only
    // repeat it.
    if (kind && std::strcmp(kind, what) != 0) text = std::string(kind) + ": " + what;
    else text = what;
    return PushError(L, text);
}

// Raises message and traceback as one text and leaves the parts in the registry. MessageHandler
// compares the error it receives with that text; if they are the same it takes the parts back, so
// the deeper traceback is kept. No position is put in front, unlike in PushError.
int NestedLuaError(lua_State* L, const std::string& message, const std::string& traceback) {
    lua_pushlstring(L, message.data(), message.size());
    lua_setfield(L, LUA_REGISTRYINDEX, kNestedMessageField);
    lua_pushlstring(L, traceback.data(), traceback.size());
    lua_setfield(L, LUA_REGISTRYINDEX, kNestedTracebackField);
    const std::string text = traceback.empty() ? message : message + "\n" + traceback;
    lua_pushlstring(L, text.data(), text.size());
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kNestedTextField);
    return kRaise;
}

std::string TypeNameAt(lua_State* L, int idx) {
    // Boxes are tested first, since luaL_typename would call each of them just "userdata".
    if (ObjectBox* b = ToBox(L, idx)) return BoxAlive(b) ? b->cls->name : b->cls->name + " (destroyed)";
    if (lua_type(L, idx) == LUA_TNONE) return "no value";
    return luaL_typename(L, idx);
}

std::string ClassName(lua_State* L, const void* key, const char* fallback) {
    const ClassInfo* c = CoreOf(L)->Find(key);
    return c ? c->name : std::string(fallback);
}

}  // namespace engine::script::detail

namespace engine::script::detail {

void PushEnumTable(lua_State* L, std::string_view path) { PushModuleTable(L, path); }

}  // namespace engine::script::detail

namespace engine::script {

const detail::ClassInfo* ClassOfTable(lua_State* L, int idx) {
    // The pushes below would shift a relative index, so it is made absolute: with a top of 3, -1
    // becomes 3 + -1 + 1 = 3. Pseudo-indices do not move and stay as they are.
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    if (!lua_istable(L, idx) || !lua_getmetatable(L, idx)) return nullptr;
    lua_pushliteral(L, "__call");
    lua_rawget(L, -2);
    const detail::ClassInfo* found = nullptr;
    // A class table is recognised by its metatable's __call, which is ClassCall with the class
    // record as its first upvalue. When the function is another one, nothing more is pushed and
    // the final pop still fits.
    if (lua_tocfunction(L, -1) == &detail::ClassCall && lua_getupvalue(L, -1, 1)) {
        const auto* c = static_cast<const detail::ClassInfo*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        // The upvalue is the class's own record; the table must be that class's table.
        if (c && detail::CoreOf(L)->Find(c->key) == c) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, c->classTable);
            // A script can put the same metatable on another table with setmetatable, so the
            // metatable alone does not prove that this is the class table.
            if (lua_rawequal(L, -1, idx)) found = c;
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 2);
    return found;
}

}  // namespace engine::script
