#pragma once
// Internals of the binding layer shared by its templates: the per-state core (class registry,
// reference counter, helper functions kept in the registry) and the userdata layout of bound
// objects. Nothing here is meant for callers outside engine/script.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/script/detail/TypeKey.h"

namespace engine::script {
class LuaState;
class LuaFileLoader;
}

namespace engine::script::detail {

// Result of a bound call body: the number of results, or kRaise when an error message has
// been pushed and the caller must raise it (after every C++ object of the body is gone).
constexpr int kRaise = -1;
// Registry fields of a nested error's raised text, message and traceback (NestedLuaError).
inline constexpr const char* kNestedTextField = "qb.nested.text";
inline constexpr const char* kNestedMessageField = "qb.nested.message";
inline constexpr const char* kNestedTracebackField = "qb.nested.traceback";

// One candidate of an overloaded name.
struct Overload {
    bool (*match)(lua_State* L, void* payload);
    int (*run)(lua_State* L, void* payload);
    void* payload;
    int arity;
};
struct OverloadList {
    std::string name;
    std::string owner;  // class name, for messages
    int firstArg = 1;   // 2 for instance methods (self at 1)
    std::vector<Overload> entries;
};

struct ClassInfo {
    std::string name;  // "Framework.ResVersion"
    const void* key = nullptr;
    std::type_index type = typeid(void);
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;    // this class's pointer to the base's pointer
    void* (*fromBase)(void*) = nullptr;  // the base's pointer to this class's pointer
    // toBase as a fixed byte offset, when the base is not a virtual one (baseOffsetFixed).
    std::ptrdiff_t baseOffset = 0;
    bool baseOffsetFixed = false;
    const void* (*identity)(void*) = nullptr;               // address of the whole object
    const std::type_info* (*dynamicType)(void*) = nullptr;  // set for polymorphic classes
    bool (*alive)(void*) = nullptr;                         // set when the class has IsAlive()
    int metatable = LUA_NOREF;  // registry references
    int methods = LUA_NOREF;
    int getters = LUA_NOREF;
    int setters = LUA_NOREF;
    int staticGetters = LUA_NOREF;
    int staticSetters = LUA_NOREF;
    int classTable = LUA_NOREF;
    bool cacheable = true;  // objects come back as the same userdata (not for proxies)
    int indexClosure = LUA_NOREF;  // __index when the class (or a base) has properties
    int ownGetters = 0;
    std::vector<std::string> ownMethods;  // instance methods defined by this class itself
    std::unordered_map<std::string, OverloadList> methodOverloads;
    std::unordered_map<std::string, OverloadList> staticOverloads;

    bool IsA(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->base)
            if (c == other) return true;
        return false;
    }
};

struct StateCore : std::enable_shared_from_this<StateCore> {
    lua_State* L = nullptr;  // null once the state is closed
    LuaState* owner = nullptr;
    long liveRefs = 0;
    std::unordered_map<const void*, std::unique_ptr<ClassInfo>> byKey;
    std::unordered_map<std::type_index, ClassInfo*> byType;
    ClassInfo* opaque = nullptr;  // host objects of unregistered types
    int objectCache = LUA_NOREF;
    int indexFactory = LUA_NOREF;
    int staticFactory = LUA_NOREF;
    int messageHandler = LUA_NOREF;
    int anchors = LUA_NOREF;  // keeps payload userdata of overloads alive
    int sharedEq = LUA_NOREF, sharedGc = LUA_NOREF, sharedToString = LUA_NOREF, missingMember = LUA_NOREF;
    int routineTick = LUA_NOREF;  // set by LuaState::Start
    std::shared_ptr<LuaFileLoader> loader;

private:
    // The last class Find found (classes are never unregistered, so it stays valid).
    mutable const void* lastKey_ = nullptr;
    mutable const ClassInfo* lastFound_ = nullptr;

public:

    const ClassInfo* Find(const void* key) const {
        if (key == lastKey_ && lastKey_) return lastFound_;
        auto it = byKey.find(key);
        const ClassInfo* c = it == byKey.end() ? nullptr : it->second.get();
        if (c) {
            lastKey_ = key;
            lastFound_ = c;
        }
        return c;
    }
    const ClassInfo* FindType(std::type_index t) const {
        auto it = byType.find(t);
        return it == byType.end() ? nullptr : it->second;
    }
};

// The core of the state L belongs to (any thread of it).
StateCore* CoreOf(lua_State* L);

// A bound host object as Lua holds it.
struct ObjectBox {
    static constexpr std::uint32_t kMagic = 0x51424F58u;
    std::uint32_t magic = kMagic;
    bool weak = false;
    const ClassInfo* cls = nullptr;
    void* ptr = nullptr;       // pointer of cls's type
    const void* id = nullptr;  // address of the whole object (identity)
    std::type_index type = typeid(void);  // the C++ type the object was stored as
    std::shared_ptr<void> strong;
    std::weak_ptr<void> weakRef;
};

// The box at idx, or nullptr when the value is not a bound object.
inline ObjectBox* ToBox(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
    if (lua_objlen(L, idx) != sizeof(ObjectBox)) return nullptr;
    auto* b = static_cast<ObjectBox*>(lua_touserdata(L, idx));
    return b->magic == ObjectBox::kMagic ? b : nullptr;
}

// The box at idx on the bound calls' fast path: one API call. A light userdata reads as a
// candidate too; the magic word tells it apart (light userdata reachable from scripts point
// at the layer's own objects or are NULL).
inline ObjectBox* FastBox(lua_State* L, int idx) {
    auto* b = static_cast<ObjectBox*>(lua_touserdata(L, idx));
    return b && b->magic == ObjectBox::kMagic ? b : nullptr;
}

// The object's pointer as the class of key, or nullptr when it is not of that class.
inline void* CastBox(const ObjectBox* b, const void* key) {
    const ClassInfo* c = b->cls;
    void* p = b->ptr;
    while (c && c->key != key) {
        if (!c->base) return nullptr;
        p = c->baseOffsetFixed ? static_cast<char*>(p) + c->baseOffset : c->toBase(p);
        c = c->base;
    }
    return c ? p : nullptr;
}

// False for a weak box whose object is gone, or an object whose IsAlive() says so.
inline bool BoxAlive(const ObjectBox* b) {
    if (b->weak && b->weakRef.expired()) return false;
    if (b->cls->alive && b->ptr && !b->cls->alive(b->ptr)) return false;
    return b->ptr != nullptr;
}

// Owner of the box (locked for weak boxes; empty when gone).
inline std::shared_ptr<void> BoxOwner(const ObjectBox* b) {
    return b->weak ? b->weakRef.lock() : b->strong;
}

// Pushes a host object as cls (pointer of cls's type). Objects already in Lua come back as the
// same userdata, so they work as table keys.
void PushObject(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> strong,
                const std::weak_ptr<void>* weak, std::type_index storedType);
void PushObject(lua_State* L, StateCore* core, const ClassInfo* cls, void* ptr, std::shared_ptr<void> strong,
                const std::weak_ptr<void>* weak, std::type_index storedType);
// A shared object of the class of key (raw: its pointer as that class; owner: the address of
// its shared_ptr, turned into the box's owner by ownerOf), as its most derived registered
// class; nil when raw is null.
void PushShared(lua_State* L, StateCore* core, const void* key, void* raw, const void* owner,
                std::shared_ptr<void> (*ownerOf)(const void*),
                bool (*ownedBy)(const void*, const std::shared_ptr<void>*, const std::weak_ptr<void>*),
                const std::type_info& storedType);

// Moves p from the class `from` down to its descendant `to`.
inline void* DownCast(const ClassInfo* to, const ClassInfo* from, void* p) {
    if (to == from) return p;
    return to->fromBase(DownCast(to->base, from, p));
}

// "file:line: " of the innermost script function on the stack, or "".
void PushWhere(lua_State* L);
// Pushes where + text; the bound call returns kRaise afterwards.
int PushError(lua_State* L, const std::string& text);
int ArgError(lua_State* L, const char* fname, int argNo, const std::string& expected, int idx);
int ArityError(lua_State* L, const char* fname, int expected, int got);
int SelfError(lua_State* L, const char* fname, const std::string& expected, int idx);
int DestroyedError(lua_State* L, const ClassInfo* cls);
// A host exception caught in a bound call, with its kind.
int HostError(lua_State* L, const char* kind, const char* what);
// A Lua error that came back through a host call inside a bound call: raised again as its
// message and traceback on consecutive lines (what a script's own pcall gets). Message and
// traceback are kept aside too: the message handler of the host's protected call it reaches
// takes them apart again, so that the error is logged with that one traceback (taken where it
// was raised, it holds the outer frames too) and not with a second one appended.
int NestedLuaError(lua_State* L, const std::string& message, const std::string& traceback);

// Lua's name of the value's type, or the bound class name for bound objects.
std::string TypeNameAt(lua_State* L, int idx);

// Class name for messages ("Framework.ResVersion"), or fallback when unregistered.
std::string ClassName(lua_State* L, const void* key, const char* fallback);

}  // namespace engine::script::detail
