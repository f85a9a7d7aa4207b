/*
 * Makes the out-of-line call of a referenced Lua function: it checks that the reference is live,
 * reserves stack room, pushes the message handler, the function and the converted arguments, then
 * hands over to CallWithHandler. The caller's stack height is the same afterwards, whether the
 * call returns or throws.
 */
#include "engine/script/LuaFunctionRef.h"

#include <lua.hpp>

#include "engine/core/Errors.h"
#include "engine/script/ProtectedCall.h"
#include "engine/script/Stack.h"
#include "engine/script/detail/Core.h"

namespace engine::script {

// The reference header spells this number out to stay free of the Lua headers; the build stops if
// the two ever differ.
static_assert(detail::RefCell::kNoRef == LUA_NOREF);

void LuaFunctionRef::CallArgs(const CallArg* args, std::size_t count) const {
    lua_State* L = State();
    if (!L) throw engine::InvalidOperationError("the Lua function has been released");
    const int top = lua_gettop(L);
    try {
        // n counts the Lua values really pushed, which differs from count when a list is spread:
        // one text and a spread of three give count 2 and n 4. room is only an upper bound, here 2
        // + 3 = 5.
        int n = 0;
        std::size_t room = count;
        for (std::size_t i = 0; i < count; ++i)
            if (args[i].kind == CallArg::Kind::Values) room += static_cast<const engine::ValueList*>(args[i].p)->size();
        // The handler, the function and a few arguments fit in the room Lua keeps free.
        if (room > 8 && !lua_checkstack(L, static_cast<int>(room) + 3))
            throw engine::InvalidOperationError("too many arguments for a Lua call");
        // The handler must lie directly below the function, at top + 1, because that index is
        // passed to CallWithHandler.
        lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->core->messageHandler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
        for (std::size_t i = 0; i < count; ++i) {
            const CallArg& a = args[i];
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
                    detail::PushShared(L, cell_->core.get(), a.key, const_cast<void*>(a.p), a.owner, a.ownerOf, a.ownedBy, *a.type);
                    ++n;
                    break;
                case CallArg::Kind::Ref: static_cast<const LuaReference*>(a.p)->Push(L); ++n; break;
                case CallArg::Kind::Text:
                case CallArg::Kind::Bytes: lua_pushlstring(L, static_cast<const char*>(a.p), a.n); ++n; break;
            }
        }
        detail::CallWithHandler(L, top + 1, n, 0);  // leaves the stack as it found it
    } catch (...) {
        // A throw during conversion leaves the handler, the function and some arguments behind;
        // this drops them.
        lua_settop(L, top);
        throw;
    }
}

}  // namespace engine::script
