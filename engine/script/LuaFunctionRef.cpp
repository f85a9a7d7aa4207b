/*
 * Carries host calls into Lua: arguments are turned into stack values, the function is fetched
 * from the registry by its reference, and a protected call runs it with a message handler beneath,
 * discarding results. A failed call leaves as a C++ exception. A pinned argument stays on the Lua
 * stack between calls, with its handler directly under it, so a run of calls shares both until the
 * pin's destructor takes them off. Pins therefore have to end in step with the stack they sit on.
 */
#include "engine/script/LuaFunctionRef.h"

#include <lua.hpp>

#include "engine/core/Errors.h"
#include "engine/script/ProtectedCall.h"
#include "engine/script/Stack.h"
#include "engine/script/detail/Core.h"

namespace engine::script {

static_assert(detail::RefCell::kNoRef == LUA_NOREF);

namespace {

// Adds to n the number of stack slots pushed, which becomes the argument count of the call. Only a
// spread can add other than one: an empty list adds none, three elements add three.
void PushArg(lua_State* L, detail::StateCore* core, const CallArg& a, int& n) {
    switch (a.kind) {
        case CallArg::Kind::Value: Stack<engine::Value>::Push(L, *static_cast<const engine::Value*>(a.p)); ++n; break;
        case CallArg::Kind::Values:
            for (const engine::Value& v : *static_cast<const engine::ValueList*>(a.p)) {
                Stack<engine::Value>::Push(L, v);
                ++n;
            }
            break;
        case CallArg::Kind::List: Stack<engine::ValueList>::Push(L, *static_cast<const engine::ValueList*>(a.p)); ++n; break;
        case CallArg::Kind::Object:
            detail::PushShared(L, core, a.key, const_cast<void*>(a.p), a.owner, a.ownerOf, a.ownedBy, *a.type);
            ++n;
            break;
        case CallArg::Kind::Ref: static_cast<const LuaReference*>(a.p)->Push(L); ++n; break;
        case CallArg::Kind::Text:
        case CallArg::Kind::Bytes: lua_pushlstring(L, static_cast<const char*>(a.p), a.n); ++n; break;
        case CallArg::Kind::Pinned: break;  // handled by the caller
    }
}

}  // namespace

PinnedArg::~PinnedArg() {
    if (!core_ || !core_->L) return;
    lua_State* L = core_->L;
    // The value sits just above the message handler; both leave together.
    const int top = lua_gettop(L);
    // With slot_ 7 the handler is at 6, so cutting the stack to 5 drops both. If values lie above,
    // the pair is removed from under them and they move down two places; a stack already shorter
    // than slot_ is left alone.
    if (top == slot_) {
        lua_settop(L, slot_ - 2);
    } else if (top > slot_) {
        lua_remove(L, slot_);
        lua_remove(L, slot_ - 1);
    }
}

// A pinned argument met for the first time is pushed below the call, once, with the message
// handler under it: the later calls that pass it push neither again. Whether it is pinned on
// this state.
bool LuaFunctionRef::Pin(const PinnedArg& pin) const {
    detail::StateCore* core = cell_->core.get();
    // A spread can't be pinned, since slot_ stands for exactly one value. A pin already held by
    // another state keeps that state, and the result is then false.
    if (!pin.core_ && pin.value_.kind != CallArg::Kind::Values && lua_checkstack(core->L, 4)) {
        lua_State* L = core->L;
        lua_rawgeti(L, LUA_REGISTRYINDEX, core->messageHandler);
        int pushed = 0;
        PushArg(L, core, pin.value_, pushed);
        pin.core_ = cell_->core;
        pin.slot_ = lua_gettop(L);
    }
    return pin.core_.get() == core;
}

void LuaFunctionRef::Call(const PinnedArg& pin) const {
    if (cell_ && pin.core_ == cell_->core && cell_->Live()) {  // pinned on this state already
        lua_State* L = *cell_->state;
        lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
        lua_pushvalue(L, pin.slot_);
        const int status = lua_pcall(L, 1, 0, pin.slot_ - 1);
        if (status != 0) detail::ThrowCallError(L, status);  // pops the error
        return;
    }
    lua_State* L = State();
    if (!L) throw engine::InvalidOperationError("the Lua function has been released");
    // CallArgs then pushes the value afresh for this one call.
    if (!Pin(pin)) {
        const CallArg arg(pin);
        CallArgs(&arg, 1);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
    lua_pushvalue(L, pin.slot_);
    const int status = lua_pcall(L, 1, 0, pin.slot_ - 1);
    if (status != 0) detail::ThrowCallError(L, status);  // pops the error
}

void LuaFunctionRef::CallArgs(const CallArg* args, std::size_t count) const {
    lua_State* L = State();
    if (!L) throw engine::InvalidOperationError("the Lua function has been released");
    detail::StateCore* core = cell_->core.get();
    int handler = 0;
    // Pinning comes before top is recorded, so the cleanup on an exception keeps the pinned slots
    // for later calls. Any pin's handler will do; 0 means none, as stack indices start at 1.
    for (std::size_t i = 0; i < count; ++i) {
        if (args[i].kind != CallArg::Kind::Pinned) continue;
        const PinnedArg& pin = *static_cast<const PinnedArg*>(args[i].p);
        if (Pin(pin)) handler = pin.slot_ - 1;
    }
    const int top = lua_gettop(L);
    try {
        int n = 0;
        // A spread counts once for itself and once per element: two arguments, one a spread of
        // ten, give 12, and 15 slots are requested.
        std::size_t room = count;
        for (std::size_t i = 0; i < count; ++i)
            if (args[i].kind == CallArg::Kind::Values) room += static_cast<const engine::ValueList*>(args[i].p)->size();
        // The handler, the function and a few arguments fit in the room Lua keeps free.
        if (room > 8 && !lua_checkstack(L, static_cast<int>(room) + 3))
            throw engine::InvalidOperationError("too many arguments for a Lua call");
        const bool ownHandler = handler == 0;
        if (ownHandler) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, core->messageHandler);
            handler = top + 1;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
        for (std::size_t i = 0; i < count; ++i) {
            const CallArg& a = args[i];
            if (a.kind != CallArg::Kind::Pinned) {
                PushArg(L, core, a, n);
                continue;
            }
            const PinnedArg& pin = *static_cast<const PinnedArg*>(a.p);
            if (pin.core_.get() == core) {
                lua_pushvalue(L, pin.slot_);
                ++n;
            } else {
                PushArg(L, core, pin.value_, n);  // another state: pushed as it is
            }
        }
        if (ownHandler) {
            detail::CallWithHandler(L, handler, n, 0);  // leaves the stack as it found it
        } else {
            // The handler belongs to the pin and must stay on the stack, so only the function and
            // its arguments are consumed here.
            const int status = lua_pcall(L, n, 0, handler);
            if (status != 0) detail::ThrowCallError(L, status);  // pops the error
        }
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
}

}  // namespace engine::script
