/*
 * Lets Lua scripts work directly on C++ lists and maps, and turns Lua values back into C++
 * containers. PushContainer wraps a container pointer in a ContainerView, gets the matching proxy
 * class from ListOps or MapOps, and hands the view to PushObject. Script calls then enter through
 * Guarded, which runs a static body; the body recovers the view with Self, checks its arguments
 * with StackOf and reads or changes the container itself, so changes are visible to the host at
 * once. In the other direction IsContainerAt must accept a value before ContainerAt converts it,
 * and that result is a copy.
 */
#pragma once
// Live proxies over host lists and maps. A proxy points at the container its owner hands out
// and keeps the owner alive (when the owner is a shared object); it must not be used after a
// container without such an owner (a plain member of a stack object) is gone.
//   list: list.Count, #list, list[i] (0-based), list:get_Item(i), list:set_Item(i, v),
//         list:Add(v), list:Insert(i, v), list:RemoveAt(i), list:Remove(v), list:Clear(),
//         list:Contains(v), list:IndexOf(v), list:iter() (for i, v in list:iter()), list:ToTable()
//   map:  map.Count, #map, map[key] (nil when absent; member names come first),
//         map:get_Item(key) (error when absent), map:set_Item(key, v), map:ContainsKey(key),
//         map:TryGetValue(key) -> found, value, map:Remove(key), map:Clear(), map:Keys(),
//         map:iter() (for k, v in map:iter()), map:ToTable()
#include <lua.hpp>

#include <algorithm>
#include <concepts>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/script/detail/Core.h"

namespace engine::script::detail {

// The object boxed in the userdata of a proxy. Its key, KeyOf<ContainerView<C>>, differs from that
// of C, so a proxy is told apart from other bound objects by an ordinary CastBox.
template <class C>
struct ContainerView {
    // Not owned: the view never deletes the container, and a container that moves to another
    // address leaves this pointer behind.
    C* items = nullptr;
    // Held only for its lifetime effect; no method here reads it. It may be empty, and then
    // nothing in the view prolongs the container's life.
    std::shared_ptr<void> keep;
    // Belongs to the view, not to the container: the same container can be pushed once read-only
    // and once writable.
    bool readOnly = false;
};

// Creates the class of a proxy type: metatable with the given metamethods, the methods table.
ClassInfo* NewProxyClass(lua_State* L, const void* key, const std::type_info& type, bool map,
                         lua_CFunction index, lua_CFunction newindex, const luaL_Reg* methods);
// Pushes the methods table of a proxy class (upvalue of its __index).
int ProxyMethodNotFound(lua_State* L, bool map);

// Runs body; raises its pushed message once the body's objects are gone.
template <int (*Body)(lua_State*)>
int Guarded(lua_State* L) {
    // Declared outside the try block so that the result outlives both the body and the caught
    // exception. By the time lua_error is reached, their destructors have run; a Lua error that
    // unwinds with longjmp would skip them.
    int rc;
    {
        // C++ exceptions must not travel through Lua's C frames, so they become a pushed message
        // and a return code here.
        try {
            rc = Body(L);
        } catch (const engine::Error& e) {
            // Handlers are tried in order, so the one that can report a Kind has to stand before
            // the general one.
            rc = HostError(L, e.Kind(), e.what());
        } catch (const std::exception& e) {
            rc = HostError(L, nullptr, e.what());
        }
    }
    // A body that returns 2 hands two results to Lua; one that returns kRaise has left its message
    // on top of the stack, where lua_error expects it.
    if (rc == kRaise) return lua_error(L);
    return rc;
}

// Bodies of the list methods and metamethods. On entry self is at stack index 1 and the script's
// arguments start at 2; the closure made by Iter is the exception and finds its state in upvalues.
template <class C>
struct ListOps {
    using E = typename C::value_type;
    using View = ContainerView<C>;

    // Returns null both for a value that is not a bound object and for a bound object of another
    // class, so callers report the two cases alike through NoSelf.
    static View* Self(lua_State* L) {
        ObjectBox* b = ToBox(L, 1);
        if (!b) return nullptr;
        return static_cast<View*>(CastBox(b, KeyOf<View>()));
    }
    // Accepts whole numbers from 0 up to, but not including, size + extra. With 3 items, extra 0
    // allows 0 to 2 and extra 1 also allows 3, the position just past the end that Insert needs.
    // *out is written only on success.
    static bool IndexAt(lua_State* L, int idx, const View& v, std::size_t extra, std::size_t* out) {
        // Tests the actual type, since lua_isnumber would also accept a string such as "1".
        if (lua_type(L, idx) != LUA_TNUMBER) return false;
        const double d = lua_tonumber(L, idx);
        // The bounds are tested first, so the cast to size_t sees a value in range. The round trip
        // then rejects fractions: 1.5 becomes 1, which is not equal to 1.5.
        if (d < 0 || d >= static_cast<double>(v.items->size() + extra) || d != static_cast<double>(static_cast<std::size_t>(d)))
            return false;
        *out = static_cast<std::size_t>(d);
        return true;
    }
    static int RangeError(lua_State* L, int idx, const View& v) {
        // Also used when the index is not a number at all; then only its type name is shown.
        // std::to_string prints six decimals, so index 5 on a list of 3 ends in "5.000000 out of
        // range (Count 3)".
        return HostError(L, "IndexOutOfRangeException",
                         ("index " + TypeNameAt(L, idx) + (lua_type(L, idx) == LUA_TNUMBER ? " " + std::to_string(lua_tonumber(L, idx)) : "") +
                          " out of range (Count " + std::to_string(v.items->size()) + ")")
                             .c_str());
    }
    static int NoSelf(lua_State* L) { return PushError(L, "bad self to list method (list expected, got " + TypeNameAt(L, 1) + ")"); }
    static int ReadOnly(lua_State* L) { return PushError(L, "list is read-only"); }
    static int BadValue(lua_State* L, int idx, const char* fn) {
        // Stack index 1 is self, so the value at index 3 is reported as argument 2.
        return ArgError(L, fn, idx - 1, StackOf<E>::Expected(L), idx);
    }

    static int PushAt(lua_State* L, const View& v, std::size_t i) {
        // The cast gives StackOf a real const E& even where operator[] returns a proxy object, as
        // std::vector<bool> does.
        StackOf<E>::Push(L, static_cast<const E&>((*v.items)[i]));
        return 1;
    }

    // Resolves list[key]: numbers select elements, strings select Count or a method. Upvalue 1 is
    // the methods table.
    static int Index(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (lua_type(L, 2) == LUA_TNUMBER) {
            std::size_t i = 0;
            if (!IndexAt(L, 2, *v, 0, &i)) return RangeError(L, 2, *v);
            return PushAt(L, *v, i);
        }
        if (lua_type(L, 2) == LUA_TSTRING) {
            size_t n = 0;
            const char* k = lua_tolstring(L, 2, &n);
            if (std::string_view(k, n) == "Count") {
                lua_pushnumber(L, static_cast<lua_Number>(v->items->size()));
                return 1;
            }
            lua_pushvalue(L, 2);
            // A raw get keeps metamethods out of the lookup. On a hit the method is already on top
            // as the single result; on a miss the nil is popped before the error is built.
            lua_rawget(L, lua_upvalueindex(1));
            if (!lua_isnil(L, -1)) return 1;
            lua_pop(L, 1);
        }
        return ProxyMethodNotFound(L, false);
    }
    // Serves both list[i] = v and list:set_Item(i, v), as both put self, index and value at 1, 2
    // and 3. It only replaces elements: an index equal to Count is refused, so growing the list
    // takes Add or Insert.
    static int NewIndex(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (v->readOnly) return ReadOnly(L);
        std::size_t i = 0;
        if (!IndexAt(L, 2, *v, 0, &i)) return RangeError(L, 2, *v);
        if (!StackOf<E>::Is(L, 3)) return BadValue(L, 3, "set_Item");
        (*v->items)[i] = StackOf<E>::Get(L, 3);
        return 0;
    }
    static int Len(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        lua_pushnumber(L, static_cast<lua_Number>(v->items->size()));
        return 1;
    }
    static int GetItem(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        std::size_t i = 0;
        if (!IndexAt(L, 2, *v, 0, &i)) return RangeError(L, 2, *v);
        return PushAt(L, *v, i);
    }
    static int Add(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (v->readOnly) return ReadOnly(L);
        if (!StackOf<E>::Is(L, 2)) return BadValue(L, 2, "Add");
        v->items->push_back(StackOf<E>::Get(L, 2));
        return 0;
    }
    // Elements from i onwards move up by one. The position and the value are both checked before
    // the list is touched, so a refused call leaves it as it was.
    static int Insert(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (v->readOnly) return ReadOnly(L);
        std::size_t i = 0;
        if (!IndexAt(L, 2, *v, 1, &i)) return RangeError(L, 2, *v);
        if (!StackOf<E>::Is(L, 3)) return BadValue(L, 3, "Insert");
        v->items->insert(v->items->begin() + static_cast<std::ptrdiff_t>(i), StackOf<E>::Get(L, 3));
        return 0;
    }
    static int RemoveAt(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (v->readOnly) return ReadOnly(L);
        std::size_t i = 0;
        if (!IndexAt(L, 2, *v, 0, &i)) return RangeError(L, 2, *v);
        v->items->erase(v->items->begin() + static_cast<std::ptrdiff_t>(i));
        return 0;
    }
    static int Clear(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (v->readOnly) return ReadOnly(L);
        v->items->clear();
        return 0;
    }
    // Position of the value at idx, or -1.
    static long Find(lua_State* L, const View& v, int idx) {
        // Element types without == still compile; for them the search reports -1, so Contains
        // gives false and Remove changes nothing.
        if constexpr (std::equality_comparable<E>) {
            // A value of the wrong type cannot be in the list, so it counts as not found and
            // raises no error.
            if (!StackOf<E>::Is(L, idx)) return -1;
            const E value = StackOf<E>::Get(L, idx);
            auto it = std::find(v.items->begin(), v.items->end(), value);
            return it == v.items->end() ? -1 : static_cast<long>(it - v.items->begin());
        } else {
            return -1;
        }
    }
    static int IndexOf(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        lua_pushnumber(L, static_cast<lua_Number>(Find(L, *v, 2)));
        return 1;
    }
    static int Contains(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        lua_pushboolean(L, Find(L, *v, 2) >= 0);
        return 1;
    }
    static int Remove(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (v->readOnly) return ReadOnly(L);
        // Only the first equal element goes: removing a from [a, b, a] leaves [b, a].
        const long at = Find(L, *v, 2);
        if (at >= 0) v->items->erase(v->items->begin() + at);
        lua_pushboolean(L, at >= 0);
        return 1;
    }
    // One step of the loop. Upvalue 1 is the proxy and upvalue 2 the next 0-based position; the
    // arguments that Lua's generic for passes are ignored.
    static int IterStep(lua_State* L) {
        // Iter stored this value after Self had accepted it, so the box and the cast are not
        // tested again.
        ObjectBox* b = ToBox(L, lua_upvalueindex(1));
        auto* v = static_cast<View*>(CastBox(b, KeyOf<View>()));
        const double next = lua_tonumber(L, lua_upvalueindex(2));
        // The size is read anew at each step, so elements added during the loop are visited too.
        // Removing the current element makes the loop skip one: in [a, b, c], removing a at step 0
        // leaves c at position 1, and b is never seen. Returning no results ends the loop.
        if (next >= static_cast<double>(v->items->size())) return 0;
        lua_pushnumber(L, next + 1);
        lua_replace(L, lua_upvalueindex(2));
        lua_pushnumber(L, next);
        PushAt(L, *v, static_cast<std::size_t>(next));
        return 2;
    }
    static int Iter(lua_State* L) {
        if (!Self(L)) return NoSelf(L);
        lua_pushvalue(L, 1);
        lua_pushnumber(L, 0);
        // The push order sets the upvalue numbers IterStep relies on. The closure holds the proxy,
        // which keeps the view alive while the loop runs.
        lua_pushcclosure(L, &Guarded<&IterStep>, 2);
        return 1;
    }
    static int ToTable(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        lua_createtable(L, static_cast<int>(v->items->size()), 0);
        for (std::size_t i = 0; i < v->items->size(); ++i) {
            PushAt(L, *v, i);
            // Positions shift by one: element 0 of the list becomes entry 1 of the Lua table.
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        return 1;
    }

    static const ClassInfo* Class(lua_State* L) {
        // The class is looked up in the core of the current state, so each state creates its own
        // on first use and finds it again afterwards.
        if (const ClassInfo* c = CoreOf(L)->Find(KeyOf<View>())) return c;
        static const luaL_Reg methods[] = {
            {"get_Item", &Guarded<&GetItem>}, {"set_Item", &Guarded<&NewIndex>}, {"Add", &Guarded<&Add>},
            {"Insert", &Guarded<&Insert>},    {"RemoveAt", &Guarded<&RemoveAt>}, {"Remove", &Guarded<&Remove>},
            {"Clear", &Guarded<&Clear>},      {"Contains", &Guarded<&Contains>}, {"IndexOf", &Guarded<&IndexOf>},
            {"iter", &Guarded<&Iter>},        {"ToTable", &Guarded<&ToTable>},   {"__len", &Guarded<&Len>},
            {nullptr, nullptr}};
        return NewProxyClass(L, KeyOf<View>(), typeid(View), false, &Guarded<&Index>, &Guarded<&NewIndex>, methods);
    }
};

// Bodies of the map methods and metamethods, with the same stack layout as ListOps. Keys go
// through StackOf<K> and values through StackOf<V>.
template <class C>
struct MapOps {
    using K = typename C::key_type;
    using V = typename C::mapped_type;
    using View = ContainerView<C>;

    static View* Self(lua_State* L) {
        ObjectBox* b = ToBox(L, 1);
        if (!b) return nullptr;
        return static_cast<View*>(CastBox(b, KeyOf<View>()));
    }
    static int NoSelf(lua_State* L) { return PushError(L, "bad self to map method (map expected, got " + TypeNameAt(L, 1) + ")"); }
    static int ReadOnly(lua_State* L) { return PushError(L, "map is read-only"); }

    // Resolves map[key] in the order Count, method, stored key. An entry whose key is "Count" or
    // "Keys" is therefore hidden from this syntax and has to be read with get_Item.
    static int Index(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (lua_type(L, 2) == LUA_TSTRING) {
            size_t n = 0;
            const char* k = lua_tolstring(L, 2, &n);
            if (std::string_view(k, n) == "Count") {
                lua_pushnumber(L, static_cast<lua_Number>(v->items->size()));
                return 1;
            }
            lua_pushvalue(L, 2);
            lua_rawget(L, lua_upvalueindex(1));
            if (!lua_isnil(L, -1)) return 1;
            lua_pop(L, 1);
        }
        // A key that cannot be a K is reported as an unknown member, whereas a well-typed but
        // absent key gives nil.
        if (!StackOf<K>::Is(L, 2)) return ProxyMethodNotFound(L, true);
        auto it = v->items->find(StackOf<K>::Get(L, 2));
        if (it == v->items->end()) {
            lua_pushnil(L);
            return 1;
        }
        StackOf<V>::Push(L, it->second);
        return 1;
    }
    // Serves map[key] = v and map:set_Item(key, v), adding or overwriting the entry. Member names
    // are not special here: on a string-keyed map, map.Count = v stores an entry, while map.Count
    // still reads the size.
    static int SetItem(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (v->readOnly) return ReadOnly(L);
        if (!StackOf<K>::Is(L, 2)) return ArgError(L, "set_Item", 1, StackOf<K>::Expected(L), 2);
        if (!StackOf<V>::Is(L, 3)) return ArgError(L, "set_Item", 2, StackOf<V>::Expected(L), 3);
        (*v->items)[StackOf<K>::Get(L, 2)] = StackOf<V>::Get(L, 3);
        return 0;
    }
    static int GetItem(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (!StackOf<K>::Is(L, 2)) return ArgError(L, "get_Item", 1, StackOf<K>::Expected(L), 2);
        auto it = v->items->find(StackOf<K>::Get(L, 2));
        if (it == v->items->end()) {
            // lua_tostring turns a number into a string in its stack slot, so it works on a copy
            // and leaves the caller's argument unchanged. The text is copied into key before the
            // pop.
            lua_pushvalue(L, 2);
            std::string key = lua_isstring(L, -1) ? lua_tostring(L, -1) : TypeNameAt(L, 2);
            lua_pop(L, 1);
            return HostError(L, "KeyNotFoundException", ("the key '" + key + "' is not in the map").c_str());
        }
        StackOf<V>::Push(L, it->second);
        return 1;
    }
    static int ContainsKey(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        // The type check comes first, as Get is only called on a value that Is has accepted; a key
        // of another type simply gives false.
        lua_pushboolean(L, StackOf<K>::Is(L, 2) && v->items->find(StackOf<K>::Get(L, 2)) != v->items->end());
        return 1;
    }
    static int TryGetValue(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (StackOf<K>::Is(L, 2)) {
            auto it = v->items->find(StackOf<K>::Get(L, 2));
            if (it != v->items->end()) {
                lua_pushboolean(L, 1);
                StackOf<V>::Push(L, it->second);
                return 2;
            }
        }
        // Failure also returns two values, so scripts can always unpack found and value.
        lua_pushboolean(L, 0);
        lua_pushnil(L);
        return 2;
    }
    static int Remove(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (v->readOnly) return ReadOnly(L);
        const bool removed = StackOf<K>::Is(L, 2) && v->items->erase(StackOf<K>::Get(L, 2)) > 0;
        lua_pushboolean(L, removed);
        return 1;
    }
    static int Clear(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        if (v->readOnly) return ReadOnly(L);
        v->items->clear();
        return 0;
    }
    static int Len(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        lua_pushnumber(L, static_cast<lua_Number>(v->items->size()));
        return 1;
    }
    // Leaves one new array table on the stack, with the keys numbered from 1 in the container's
    // own iteration order.
    static void PushKeys(lua_State* L, const View& v) {
        lua_createtable(L, static_cast<int>(v.items->size()), 0);
        int i = 1;
        for (const auto& kv : *v.items) {
            StackOf<K>::Push(L, kv.first);
            lua_rawseti(L, -2, i++);
        }
    }
    static int Keys(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        PushKeys(L, *v);
        return 1;
    }
    // Iterates over the keys present when iter() was called; keys removed since are skipped.
    static int IterStep(lua_State* L) {
        ObjectBox* b = ToBox(L, lua_upvalueindex(1));
        auto* v = static_cast<View*>(CastBox(b, KeyOf<View>()));
        int next = static_cast<int>(lua_tonumber(L, lua_upvalueindex(3)));
        const int n = static_cast<int>(lua_objlen(L, lua_upvalueindex(2)));
        // Loops only to pass over removed keys. With keys [a, b, c] and b removed after the first
        // step, the counter goes from 1 to 2, the lookup fails, the key is popped, and 3 yields c.
        while (next < n) {
            ++next;
            lua_rawgeti(L, lua_upvalueindex(2), next);
            auto it = v->items->find(StackOf<K>::Get(L, -1));
            if (it == v->items->end()) {
                lua_pop(L, 1);
                continue;
            }
            lua_pushnumber(L, next);
            // lua_replace pops the counter, so the key is on top again and the value pushed next
            // completes the key, value pair.
            lua_replace(L, lua_upvalueindex(3));
            StackOf<V>::Push(L, it->second);
            return 2;
        }
        // Stores the end position, so a further call finds nothing left and returns no results
        // again.
        lua_pushnumber(L, next);
        lua_replace(L, lua_upvalueindex(3));
        return 0;
    }
    static int Iter(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        lua_pushvalue(L, 1);
        PushKeys(L, *v);
        lua_pushnumber(L, 0);
        // Proxy, key array and counter become upvalues 1, 2 and 3 in the order they were pushed.
        lua_pushcclosure(L, &Guarded<&IterStep>, 3);
        return 1;
    }
    static int ToTable(lua_State* L) {
        View* v = Self(L);
        if (!v) return NoSelf(L);
        lua_createtable(L, 0, static_cast<int>(v->items->size()));
        for (const auto& kv : *v->items) {
            StackOf<K>::Push(L, kv.first);
            StackOf<V>::Push(L, kv.second);
            lua_rawset(L, -3);
        }
        return 1;
    }

    static const ClassInfo* Class(lua_State* L) {
        if (const ClassInfo* c = CoreOf(L)->Find(KeyOf<View>())) return c;
        static const luaL_Reg methods[] = {
            {"get_Item", &Guarded<&GetItem>},       {"set_Item", &Guarded<&SetItem>}, {"ContainsKey", &Guarded<&ContainsKey>},
            {"TryGetValue", &Guarded<&TryGetValue>}, {"Remove", &Guarded<&Remove>},   {"Clear", &Guarded<&Clear>},
            {"Keys", &Guarded<&Keys>},              {"iter", &Guarded<&Iter>},       {"ToTable", &Guarded<&ToTable>},
            {"__len", &Guarded<&Len>},              {nullptr, nullptr}};
        return NewProxyClass(L, KeyOf<View>(), typeid(View), true, &Guarded<&Index>, &Guarded<&SetItem>, methods);
    }
};

// Pushes a proxy for items without copying the container. A new view is made on each call, and the
// box's shared_ptr owns it. items must stay valid for as long as keep lives, or for as long as
// scripts use the proxy when keep is empty.
template <class C>
void PushContainer(lua_State* L, C* items, std::shared_ptr<void> keep, bool readOnly) {
    const ClassInfo* cls;
    if constexpr (IsMap<C>::value) cls = MapOps<C>::Class(L);
    else cls = ListOps<C>::Class(L);
    auto view = std::make_shared<ContainerView<C>>();
    view->items = items;
    view->keep = std::move(keep);
    view->readOnly = readOnly;
    // Taken before the call because std::move(view) may empty view before another argument is
    // evaluated.
    ContainerView<C>* raw = view.get();
    PushObject(L, cls, raw, std::move(view), nullptr, typeid(ContainerView<C>));
}

// Tells whether ContainerAt can convert the value: a proxy of exactly this container type, or a
// table whose entries fit. The stack is left as it was. An empty table fits both lists and maps.
template <class C>
bool IsContainerAt(lua_State* L, int idx) {
    // A bound object is decided here; one of another class never falls through to the table check.
    if (ObjectBox* b = ToBox(L, idx)) return CastBox(b, KeyOf<ContainerView<C>>()) != nullptr;
    if (!lua_istable(L, idx)) return false;
    // Makes a relative index absolute, because the pushes below would shift it: with 4 values on
    // the stack, -1 becomes 4 + -1 + 1 = 4. Pseudo-indices stay as they are.
    const int t = idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1;
    if constexpr (IsMap<C>::value) {
        using K = typename C::key_type;
        using V = typename C::mapped_type;
        lua_pushnil(L);
        // lua_next needs the previous key on top, so a matching pair drops only its value, and an
        // early exit drops both. The key must not be converted in place during the walk, or
        // lua_next loses its position.
        while (lua_next(L, t) != 0) {
            if (!StackOf<K>::Is(L, -2) || !StackOf<V>::Is(L, -1)) {
                lua_pop(L, 2);
                return false;
            }
            lua_pop(L, 1);
        }
        return true;
    } else {
        using E = typename C::value_type;
        // Only entries 1 to n are checked, so named fields in the table are ignored: {1, 2, x =
        // "a"} passes as a list of two numbers.
        const int n = static_cast<int>(lua_objlen(L, t));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, t, i);
            const bool ok = StackOf<E>::Is(L, -1);
            lua_pop(L, 1);
            if (!ok) return false;
        }
        return true;
    }
}

// Builds a C from a value IsContainerAt has accepted; nothing is checked again, and a failed cast
// would be dereferenced. Changes to the result do not reach the proxy's container or the Lua
// table.
template <class C>
C ContainerAt(lua_State* L, int idx) {
    if (ObjectBox* b = ToBox(L, idx)) return *static_cast<ContainerView<C>*>(CastBox(b, KeyOf<ContainerView<C>>()))->items;
    const int t = idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1;
    C out;
    if constexpr (IsMap<C>::value) {
        using K = typename C::key_type;
        using V = typename C::mapped_type;
        lua_pushnil(L);
        while (lua_next(L, t) != 0) {
            // emplace does not overwrite, so if two Lua keys convert to the same K, the first one
            // visited stays.
            out.emplace(StackOf<K>::Get(L, -2), StackOf<V>::Get(L, -1));
            lua_pop(L, 1);
        }
    } else {
        using E = typename C::value_type;
        const int n = static_cast<int>(lua_objlen(L, t));
        out.reserve(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, t, i);
            out.push_back(StackOf<E>::Get(L, -1));
            lua_pop(L, 1);
        }
    }
    return out;
}

}  // namespace engine::script::detail
