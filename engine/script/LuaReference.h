#pragma once
// A host-side handle to one Lua value, held in the Lua registry. Copies share the handle:
// Release on any copy makes all of them absent. Two references are equal when they are the
// same handle, or when both are live and hold the same Lua value; a released reference
// equals an absent one, and two absent references are equal. Releasing after the state has
// been closed is safe (nothing is left to release). The handle is opaque: this header does
// not bring in the Lua C API.
#include <memory>

struct lua_State;

namespace engine::script {

namespace detail {
struct StateCore;
struct RefCell {
    static constexpr int kNoRef = -2;  // LUA_NOREF
    std::shared_ptr<StateCore> core;
    // The state's main thread as `core` keeps it (null once the state is closed), read
    // without reaching into StateCore so that Live() inlines on every call path.
    lua_State* const* state = nullptr;
    int ref = kNoRef;
    RefCell() = default;
    RefCell(const RefCell&) = delete;
    RefCell& operator=(const RefCell&) = delete;
    ~RefCell() { Release(); }
    void Release();
    bool Live() const { return ref != kNoRef && state && *state; }
};
}  // namespace detail

class LuaReference {
public:
    LuaReference() = default;
    // A reference to the value at idx of L; nil or no value gives an absent reference.
    LuaReference(lua_State* L, int idx);

    bool IsLive() const { return cell_ && cell_->Live(); }
    explicit operator bool() const { return IsLive(); }

    // Gives the registry slot back; every copy reads as absent from then on.
    void Release();
    void Dispose() { Release(); }

    // Pushes the value onto L (any thread of the reference's state), or nil when absent.
    // Returns IsLive().
    bool Push(lua_State* L) const;
    // The state's main thread, or nullptr when absent or the state is closed.
    lua_State* State() const;

    static bool Same(const LuaReference& a, const LuaReference& b);

protected:
    std::shared_ptr<detail::RefCell> cell_;
};

}  // namespace engine::script
