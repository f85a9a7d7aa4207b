#include "engine/script/LuaState.h"

#include <exception>
#include <new>
#include <string>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/script/LuaError.h"
#include "engine/script/ProtectedCall.h"
#include "engine/script/detail/Core.h"
#include "engine/script/detail/Routines.h"
#include "engine/script/detail/StateSetup.h"

namespace engine::script {

namespace {

// Only the address matters: it is a registry key that no string or number key can collide with.
char g_handlerKey;
const char* const kTracebackField = "qb.traceback";

// Message handler of every protected call: keeps the message (made a string) as the error and
// stores the traceback of the failing stack beside it.
int MessageHandler(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
            lua_replace(L, 1);
        } else {
            lua_settop(L, 1);
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
            lua_replace(L, 1);
        }
    }
    lua_settop(L, 1);
    // An error raised again by a bound call (a Lua error from a call it made) is its message
    // with its own traceback, taken deeper in the same stack: the two are taken apart again.
    lua_getfield(L, LUA_REGISTRYINDEX, detail::kNestedTextField);
    const bool nested = !lua_isnil(L, -1);
    const bool same = nested && lua_rawequal(L, 1, -1);
    lua_pop(L, 1);
    if (same) {
        lua_getfield(L, LUA_REGISTRYINDEX, detail::kNestedMessageField);
        lua_replace(L, 1);
        lua_getfield(L, LUA_REGISTRYINDEX, detail::kNestedTracebackField);
    }
    if (!same || lua_objlen(L, -1) == 0) {
        if (same) lua_pop(L, 1);
        luaL_traceback(L, L, nullptr, 1);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, kTracebackField);
    if (nested) {
        for (const char* field : {detail::kNestedTextField, detail::kNestedMessageField, detail::kNestedTracebackField}) {
            lua_pushnil(L);
            lua_setfield(L, LUA_REGISTRYINDEX, field);
        }
    }
    return 1;
}

// Runs body; raises the message it pushed once its C++ objects are gone.
int Raising(lua_State* L, int (*body)(lua_State*)) {
    int rc;
    {
        try {
            rc = body(L);
        } catch (const engine::Error& e) {
            // Exceptions are turned into messages here so that they do not travel through Lua's
            // own C frames.
            rc = detail::HostError(L, e.Kind(), e.what());
        } catch (const std::exception& e) {
            rc = detail::HostError(L, nullptr, e.what());
        }
    }
    if (rc == detail::kRaise) return lua_error(L);
    return rc;
}

// Loads a chunk that a loader found, under its name ("@file"); on failure the message is on the
// stack and the status non-zero. Bytecode (its first byte is 0x1B) is refused unless the loader
// vouches for the chunk, with a message that says so; mode "t" stands behind that check.
int LoadLoaderChunk(lua_State* L, const LuaChunk& chunk, const std::string& name) {
    if (!chunk.bytecodeAllowed && !chunk.bytes.empty() && chunk.bytes.front() == 0x1b) {
        const std::string shown = !name.empty() && (name[0] == '@' || name[0] == '=') ? name.substr(1) : name;
        const std::string msg = shown + ": LuaJIT bytecode is refused here (only the app package's own Lua may be compiled)";
        lua_pushlstring(L, msg.data(), msg.size());
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbufferx(L, reinterpret_cast<const char*>(chunk.bytes.data()), chunk.bytes.size(), name.c_str(),
                            chunk.bytecodeAllowed ? "bt" : "t");
}

// Reads fileName through the loader and pushes the loaded chunk; kRaise with a message.
int PushLoadedFile(lua_State* L, const std::string& fileName) {
    detail::StateCore* core = detail::CoreOf(L);
    std::optional<LuaChunk> chunk = core->loader->ReadFile(fileName);
    if (!chunk) {
        const std::string msg = "cannot open " + fileName;
        lua_pushlstring(L, msg.data(), msg.size());
        return detail::kRaise;
    }
    const std::string name = chunk->chunkName.empty() ? "@" + fileName : chunk->chunkName;
    if (LoadLoaderChunk(L, *chunk, name) != 0) return detail::kRaise;
    return 1;
}

// package.loaders[2]: module "a.b" is the file "a/b" of the loader.
int SearcherBody(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) return detail::PushError(L, "module name must be a string");
    const std::string module = lua_tostring(L, 1);
    std::string file = module;
    for (char& c : file)
        if (c == '.') c = '/';
    detail::StateCore* core = detail::CoreOf(L);
    std::optional<LuaChunk> chunk = core->loader->ReadFile(file);
    if (!chunk) {
        const std::string msg = core->loader->FindFileError(file);
        lua_pushlstring(L, msg.data(), msg.size());
        return 1;
    }
    const std::string shown = LuaFileLoader::WithLuaExtension(file);
    const std::string name = chunk->chunkName.empty() ? "@" + shown : chunk->chunkName;
    if (LoadLoaderChunk(L, *chunk, name) != 0) {
        const std::string msg =
            "error loading module '" + module + "' from file '" + shown + "':\n\t" + std::string(lua_tostring(L, -1));
        lua_pop(L, 1);
        lua_pushlstring(L, msg.data(), msg.size());
        return detail::kRaise;
    }
    return 1;
}
int Searcher(lua_State* L) { return Raising(L, &SearcherBody); }

int LoadFileBody(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) return detail::ArgError(L, "dofile", 1, "string", 1);
    return PushLoadedFile(L, lua_tostring(L, 1));
}

// dofile(name): runs a file found by the loader and returns its results.
int DoFileLua(lua_State* L) {
    // Fixing the height at 1 puts the chunk at index 2, so its results start there: a file
    // returning three values ends at height 4, and 4 - 1 = 3 are returned. A failed load does not
    // come back from Raising.
    lua_settop(L, 1);
    Raising(L, &LoadFileBody);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// loadfile(name): the chunk of a file found by the loader, or nil and the message.
int LoadFileLua(lua_State* L) {
    lua_settop(L, 1);
    int rc;
    {
        try {
            rc = LoadFileBody(L);
        } catch (const std::exception& e) {
            lua_pushstring(L, e.what());
            rc = detail::kRaise;
        }
    }
    if (rc == detail::kRaise) {
        // The nil is slid under the message, giving the usual pair of nil and text.
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

// load(chunk [, chunkname [, mode [, env]]]) and loadstring(s [, chunkname]) for scripts: the
// library's load (upvalue 1) with mode "t" whatever the script asks for. Scripts load what
// they fetched or were sent; bytecode among it would run unchecked.
int LoadTextOnly(lua_State* L) {
    lua_settop(L, 4);  // chunk, chunk name, mode, environment (nil where not given)
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushliteral(L, "t");
    lua_pushvalue(L, 4);
    lua_call(L, 4, LUA_MULTRET);
    return lua_gettop(L) - 4;
}

// Pushes the value at a dotted global path (raw lookups), or nil.
void PushPath(lua_State* L, const std::string& path) {
    // Exactly one value is left on the stack. For "a.b" the first round takes "a" from the globals
    // and sets start to 2, the second takes "b" from that table and ends. lua_remove drops each
    // parent as soon as its field has been read.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // A missing or non-table parent ends the walk with nil, so "a.b.c" is nil when a.b is a
        // number.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (dot == std::string::npos) return;
        start = dot + 1;
    }
}

}  // namespace

void ProtectedCall(lua_State* L, int nargs, int nresults) {
    // This is the function's slot, and inserting the handler there shifts the function and its
    // arguments up by one. With height 5 and two arguments base is 3, and the function moves to 4.
    const int base = lua_gettop(L) - nargs;
    lua_pushlightuserdata(L, &g_handlerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_insert(L, base);
    detail::CallWithHandler(L, base, nargs, nresults);
}

void detail::CallWithHandler(lua_State* L, int handler, int nargs, int nresults) {
    // handler has to be an absolute index, since the call changes the height. Removing it
    // afterwards leaves just the results, or the error message that ThrowCallError takes.
    const int status = lua_pcall(L, nargs, nresults, handler);
    if (status == 0 && nresults == 0) lua_settop(L, handler - 1);  // the handler is all that is left
    else lua_remove(L, handler);
    if (status != 0) detail::ThrowCallError(L, status);
}

void detail::ThrowCallError(lua_State* L, int status) {
    std::string message = lua_isstring(L, -1) ? std::string(lua_tostring(L, -1)) : std::string("(error object is not a string)");
    lua_pop(L, 1);
    std::string traceback;
    // Lua runs the message handler for runtime errors but not for memory errors, so for other
    // statuses the field could hold nothing that belongs to this failure. It is cleared after
    // reading so that a trace is not kept or reported twice.
    if (status == LUA_ERRRUN) {
        lua_getfield(L, LUA_REGISTRYINDEX, kTracebackField);
        if (lua_isstring(L, -1)) traceback = lua_tostring(L, -1);
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, kTracebackField);
    }
    throw LuaError(message, std::move(traceback));
}

void LoadChunk(lua_State* L, const char* data, size_t size, const char* chunkName, const char* mode) {
    if (luaL_loadbufferx(L, data, size, chunkName, mode) != 0) {
        std::string message = lua_isstring(L, -1) ? std::string(lua_tostring(L, -1)) : std::string("load error");
        lua_pop(L, 1);
        throw LuaError(message, std::string());
    }
}

LuaState::LuaState() : core_(std::make_shared<detail::StateCore>()) {
    lua_State* L = luaL_newstate();
    if (!L) throw std::bad_alloc();
    core_->L = L;
    core_->owner = this;
    core_->loader = std::make_shared<LuaFileLoader>();
    luaL_openlibs(L);
    detail::InstallCore(L, core_.get());

    lua_pushlightuserdata(L, &g_handlerKey);
    lua_pushcfunction(L, &MessageHandler);
    lua_pushvalue(L, -1);
    core_->messageHandler = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_rawset(L, LUA_REGISTRYINDEX);

    // Every Lua file goes through the loader: require's file searcher, dofile, loadfile.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    lua_pushcfunction(L, &Searcher);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
    lua_pushcfunction(L, &DoFileLua);
    lua_setglobal(L, "dofile");
    lua_pushcfunction(L, &LoadFileLua);
    lua_setglobal(L, "loadfile");
    lua_getglobal(L, "load");
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, &LoadTextOnly, 1);
    lua_setglobal(L, "load");
    lua_pushcclosure(L, &LoadTextOnly, 1);
    lua_setglobal(L, "loadstring");
    lua_settop(L, 0);
}

LuaState::~LuaState() { Close(); }

lua_State* LuaState::L() const { return core_->L; }

LuaState* LuaState::From(lua_State* L) {
    detail::StateCore* core = detail::CoreOf(L);
    return core ? core->owner : nullptr;
}

void LuaState::SetFileLoader(std::shared_ptr<LuaFileLoader> loader) {
    // A null loader brings back a plain one, so core_->loader can be used without a test. Search
    // paths belong to the loader and are not carried over to the new one.
    core_->loader = loader ? std::move(loader) : std::make_shared<LuaFileLoader>();
}

LuaFileLoader& LuaState::FileLoader() const { return *core_->loader; }

void LuaState::AddSearchPath(const std::string& pattern) { core_->loader->AddSearchPath(pattern); }

void LuaState::DoFile(const std::string& fileName) {
    lua_State* L = core_->L;
    if (!L) throw engine::InvalidOperationError("the Lua state is closed");
    std::optional<LuaChunk> chunk = core_->loader->ReadFile(fileName);
    if (!chunk) throw LuaError("cannot open " + fileName, std::string());
    const std::string name = chunk->chunkName.empty() ? "@" + fileName : chunk->chunkName;
    const int top = lua_gettop(L);
    if (LoadLoaderChunk(L, *chunk, name) != 0) {
        std::string message = lua_isstring(L, -1) ? std::string(lua_tostring(L, -1)) : std::string("load error");
        lua_settop(L, top);
        throw LuaError(message, std::string());
    }
    ProtectedCall(L, 0, 0);
    lua_settop(L, top);
}

void LuaState::DoString(std::string_view code, const std::string& chunkName) {
    lua_State* L = core_->L;
    if (!L) throw engine::InvalidOperationError("the Lua state is closed");
    const int top = lua_gettop(L);
    LoadChunk(L, code.data(), code.size(), chunkName.c_str());
    ProtectedCall(L, 0, 0);
    lua_settop(L, top);
}

// Going through Lua's own require keeps its cache in use: a module already in package.loaded is
// not run again.
void LuaState::Require(const std::string& moduleName) {
    lua_State* L = core_->L;
    if (!L) throw engine::InvalidOperationError("the Lua state is closed");
    const int top = lua_gettop(L);
    lua_getglobal(L, "require");
    lua_pushlstring(L, moduleName.data(), moduleName.size());
    ProtectedCall(L, 1, 0);
    lua_settop(L, top);
}

LuaFunctionRef LuaState::GetFunction(const std::string& name, bool logMissing) const {
    lua_State* L = core_->L;
    if (L) {
        PushPath(L, name);
        if (lua_isfunction(L, -1)) {
            // The reference is taken before the pop, while the function is still at the top. It
            // keeps the function alive even if the script later reassigns the global.
            LuaFunctionRef f(L, -1);
            lua_pop(L, 1);
            return f;
        }
        lua_pop(L, 1);
    }
    if (logMissing) engine::Log::Warning("Lua function " + name + " not exists");
    return LuaFunctionRef();
}

LuaTableRef LuaState::GetTable(const std::string& name) const {
    lua_State* L = core_->L;
    if (!L) return LuaTableRef();
    PushPath(L, name);
    LuaTableRef t = lua_istable(L, -1) ? LuaTableRef(L, -1) : LuaTableRef();
    lua_pop(L, 1);
    return t;
}

void LuaState::Start() {
    // A second call does not install the routines again, and on a closed state started_ stays
    // false.
    if (started_ || !core_->L) return;
    detail::InstallRoutines(core_->L, core_.get());
    started_ = true;
}

bool LuaState::IsStarted() const { return started_; }

void LuaState::Collect() {
    if (core_->L) lua_gc(core_->L, LUA_GCCOLLECT, 0);
}

// The opener does not run here; require calls it when the module is first asked for.
void LuaState::Preload(const std::string& name, lua_CFunction opener) {
    lua_State* L = core_->L;
    if (!L) return;
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, opener);
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 2);
}

int LuaState::Top() const { return core_->L ? lua_gettop(core_->L) : 0; }

void LuaState::SetTop(int top) {
    if (core_->L) lua_settop(core_->L, top);
}

// References that outlive a close are still counted until they are released.
long LuaState::LiveRefCount() const { return core_->liveRefs; }

void LuaState::Close() {
    lua_State* L = core_->L;
    // An explicit Close followed by the destructor gets here twice; the second time there is
    // nothing to do.
    if (!L) return;
    // References released while the state closes (objects freed by __gc) find it gone.
    core_->L = nullptr;
    lua_close(L);
    core_->byType.clear();
    core_->byKey.clear();
    // The core may live on in references, and From must not hand out a pointer to a LuaState that
    // is gone.
    core_->owner = nullptr;
}

bool LuaState::IsClosed() const { return core_->L == nullptr; }

}  // namespace engine::script
