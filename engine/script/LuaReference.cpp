/*
 * Keeps a Lua value alive for the host through a registry slot that the copies of a handle share.
 * The constructor takes the slot and raises the state's count of live references; the first
 * Release gives the slot back and lowers the count, and later ones return at once.
 */
#include "engine/script/LuaReference.h"

#include "engine/script/detail/Core.h"

namespace engine::script {

namespace detail {

void RefCell::Release() {
    if (ref == LUA_NOREF) return;
    if (core) {
        if (core->L) luaL_unref(core->L, LUA_REGISTRYINDEX, ref);
        // The count falls even when the state is closed and there is no slot left to free.
        --core->liveRefs;
    }
    ref = LUA_NOREF;
}

}  // namespace detail

LuaReference::LuaReference(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return;
    detail::StateCore* core = detail::CoreOf(L);
    lua_pushvalue(L, idx);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    cell_ = std::make_shared<detail::RefCell>();
    cell_->core = core->shared_from_this();
    cell_->state = &cell_->core->L;
    cell_->ref = ref;
    ++core->liveRefs;
}

void LuaReference::Release() {
    if (cell_) cell_->Release();
}

bool LuaReference::Push(lua_State* L) const {
    if (!IsLive()) {
        lua_pushnil(L);
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
    return true;
}

lua_State* LuaReference::State() const { return IsLive() ? cell_->core->L : nullptr; }

bool LuaReference::Same(const LuaReference& a, const LuaReference& b) {
    if (a.cell_ == b.cell_) return true;
    const bool la = a.IsLive();
    const bool lb = b.IsLive();
    // Two absent references are equal; an absent and a live one differ.
    if (!la || !lb) return la == lb;
    if (a.cell_->core != b.cell_->core) return false;
    if (a.cell_->ref == b.cell_->ref) return true;
    lua_State* L = a.cell_->core->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, a.cell_->ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, b.cell_->ref);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

}  // namespace engine::script
