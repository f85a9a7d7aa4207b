#pragma once
// One Lua state (LuaJIT) with the standard libraries (and LuaJIT's bit, jit and ffi), the
// layer's module searcher (every Lua file is read through the current LuaFileLoader) and the
// class registry of the binding layer. Chunks load as text only: files unless their loader
// allows bytecode (LuaChunk::bytecodeAllowed), and always the scripts' own load and loadstring.
#include <lua.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "engine/script/LuaFileLoader.h"
#include "engine/script/LuaCall.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"

namespace engine::script {

namespace detail {
struct StateCore;
}

class LuaState {
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* L() const;
    // The LuaState a lua_State (or one of its threads) belongs to.
    static LuaState* From(lua_State* L);

    // The loader every Lua file is read through (a base LuaFileLoader at first).
    void SetFileLoader(std::shared_ptr<LuaFileLoader> loader);
    LuaFileLoader& FileLoader() const;
    void AddSearchPath(const std::string& pattern);

    // Runs a file found by the loader. Throws LuaError: not found ("cannot open <name>"),
    // syntax errors, run-time errors (with the traceback).
    void DoFile(const std::string& fileName);
    // Runs a chunk of text (never bytecode); chunkName as Lua takes it ("@file", "=name").
    void DoString(std::string_view code, const std::string& chunkName = "=(host)");
    // require(moduleName) from the host.
    void Require(const std::string& moduleName);

    // The global function of that (dotted) name; absent when there is none, and then, when
    // logMissing is set, the error "Lua function <name> not exists" is logged.
    LuaFunctionRef GetFunction(const std::string& name, bool logMissing = true) const;
    // The global table of that (dotted) name; absent when there is none.
    LuaTableRef GetTable(const std::string& name) const;

    // Calls a global function by name; a missing function is logged as GetFunction does.
    template <class... A>
    void Call(const std::string& function, const A&... args) const {
        if (LuaFunctionRef f = GetFunction(function)) script::Call(f, args...);
    }

    // Runs the layer's own start-up scripts (routine support for coroutine.start & co).
    // Idempotent.
    void Start();
    bool IsStarted() const;

    // A full garbage-collection cycle.
    void Collect();
    // package.preload[name] = opener.
    void Preload(const std::string& name, lua_CFunction opener);

    int Top() const;
    void SetTop(int top);

    // Registry references held by LuaFunctionRef / LuaTableRef handles of this state.
    long LiveRefCount() const;

    // Closes the state; references released later do nothing. Called by the destructor.
    void Close();
    bool IsClosed() const;

    const std::shared_ptr<detail::StateCore>& Core() const { return core_; }

private:
    std::shared_ptr<detail::StateCore> core_;
    bool started_ = false;
};

}  // namespace engine::script
