#pragma once
// The scripts' entry to the garbage pass. GC logs "Start GC", frees every resource handle that
// nobody holds (TovikResource::GC), has the Lua host run a full collection (luaCollect), then,
// in a routine on the Scheduler component, has the engine unload every asset that nothing
// references any more, logging the operation's progress once per frame until it has finished,
// and calls the callback (a Lua function receives the call object when there is one, and
// nothing else).
#include <functional>

#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/core/Singleton.h"

namespace Framework {

class GCManager : public Singleton<GCManager> {
public:
    using LuaFunctionRef = engine::script::LuaFunctionRef;
    using LuaTableRef = engine::script::LuaTableRef;

    // The Lua host's full collection of its state; set by the Lua host when it creates the
    // state, empty before (the step is then skipped).
    static inline std::function<void()> luaCollect;

    GCManager() = default;

    void GC(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    // The same for host code; callback may be empty.
    void GC(std::function<void()> callback);
};

}  // namespace Framework
