/*
 * Calls the scripts' frame functions from the phase events or from direct calls. Each phase looks
 * up its global with PushGlobal, pushes the time values and lets Run make the protected call,
 * which logs a LuaError instead of passing it on. The shared core outlives a closed state, so a
 * null L in it is how the looper learns that there is nothing left to call.
 */
#include "engine/script/LuaLooper.h"

#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/script/LuaError.h"
#include "engine/script/ProtectedCall.h"
#include "engine/script/detail/Core.h"

namespace engine::script {

LuaLooper::LuaLooper(LuaState& state) : core_(state.Core()) {}

LuaLooper::~LuaLooper() { Detach(); }

void LuaLooper::Attach(engine::Event<>& onUpdate, engine::Event<>& onLateUpdate, engine::Event<>& onFixedUpdate) {
    // Dropping the earlier hooks first means attaching twice does not run a phase twice per frame.
    Detach();
    onUpdate_ = &onUpdate;
    onLateUpdate_ = &onLateUpdate;
    onFixedUpdate_ = &onFixedUpdate;
    onUpdate += engine::Event<>::Handler::Bind<&LuaLooper::Update>(this);
    onLateUpdate += engine::Event<>::Handler::Bind<&LuaLooper::LateUpdate>(this);
    onFixedUpdate += engine::Event<>::Handler::Bind<&LuaLooper::FixedUpdate>(this);
}

void LuaLooper::Detach() {
    // Removal works by equality: a handler bound anew to the same method and object has to match
    // the one that was added.
    if (onUpdate_) *onUpdate_ -= engine::Event<>::Handler::Bind<&LuaLooper::Update>(this);
    if (onLateUpdate_) *onLateUpdate_ -= engine::Event<>::Handler::Bind<&LuaLooper::LateUpdate>(this);
    if (onFixedUpdate_) *onFixedUpdate_ -= engine::Event<>::Handler::Bind<&LuaLooper::FixedUpdate>(this);
    onUpdate_ = onLateUpdate_ = onFixedUpdate_ = nullptr;
}

// On true the function stays on the stack and the caller must follow with its arguments and Run;
// on false the stack is as before.
bool LuaLooper::PushGlobal(const char* name) const {
    lua_State* L = core_ ? core_->L : nullptr;
    if (!L) return false;
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

void LuaLooper::Run(int nargs) const {
    lua_State* L = core_->L;
    // This is the level below the function: with two arguments and a height of 3 it is 0.
    const int top = lua_gettop(L) - nargs - 1;
    try {
        ProtectedCall(L, nargs, 0);
    } catch (const LuaError& e) {
        engine::Log::Exception(e.what(), e.Traceback());
    }
    lua_settop(L, top);
}

void LuaLooper::Update() {
    if (PushGlobal("Update")) {
        lua_pushnumber(core_->L, engine::Time::deltaTime());
        lua_pushnumber(core_->L, engine::Time::unscaledDeltaTime());
        Run(2);
    }
    // The coroutine tick does not depend on an Update global, and still runs after that function
    // raised an error.
    if (core_ && core_->L && core_->routineTick != LUA_NOREF) {
        lua_rawgeti(core_->L, LUA_REGISTRYINDEX, core_->routineTick);
        Run(0);
    }
}

void LuaLooper::LateUpdate() {
    if (PushGlobal("LateUpdate")) Run(0);
}

void LuaLooper::FixedUpdate() {
    if (PushGlobal("FixedUpdate")) {
        lua_pushnumber(core_->L, engine::Time::fixedDeltaTime());
        Run(1);
    }
}

// With the core gone PushGlobal returns false, so later phase calls do nothing.
void LuaLooper::Destroy() {
    Detach();
    core_.reset();
}

bool LuaLooper::IsDestroyed() const { return !core_ || !core_->L; }

}  // namespace engine::script
