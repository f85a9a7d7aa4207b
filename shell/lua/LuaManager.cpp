/*
 * Runs the life of the Lua state. Init creates it, opens the native modules, binds host code and
 * starts it, then attaches a Looper component that passes the frame and fixed steps on to the
 * script looper. StartMain and StartUpdate run the entry scripts and need a state from Init. Clear
 * takes everything down and may be called repeatedly; Init can follow it.
 */
#include "shell/lua/LuaManager.h"


#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaCall.h"
#include "engine/script/LuaLooper.h"
#include "engine/script/LuaState.h"
#include "engine/script/ProtectedCall.h"
#include "engine/scene/BindingsRef.h"
#include "shell/lua/LuaConst.h"

extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace Framework {

namespace {

// Puts the stack back to where it was when the guard was made.
struct TopGuard {
    lua_State* L;
    int top;
    explicit TopGuard(lua_State* s) : L(s), top(lua_gettop(s)) {}
    // Runs on an exception too, so a failed module open leaves nothing on the stack.
    ~TopGuard() { lua_settop(L, top); }
    TopGuard(const TopGuard&) = delete;
    TopGuard& operator=(const TopGuard&) = delete;
};

// An address fit for a Lua text between single quotes: letters, digits, '.', ':', '-', '_'.
bool IsPlainAddress(const std::string& ip) {
    if (ip.empty()) return false;
    for (char c : ip) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                        c == ':' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// ---- the looper component ----

LuaManager::Looper::Looper() = default;
LuaManager::Looper::~Looper() = default;
LuaManager::LuaManager() = default;
LuaManager::~LuaManager() = default;

// May be called again with a new state: the script looper is replaced, while the player event is
// hooked only once, so FixedStep does not run twice per step. If there is no player yet, the next
// call tries again.
void LuaManager::Looper::SetState(engine::script::LuaState& state) {
    _looper = std::make_unique<engine::script::LuaLooper>(state);
    if (!_player) {
        _player = engine::Player::Current();
        if (_player) _player->OnFixedUpdate += engine::Delegate<void()>::Bind<&Looper::FixedStep>(this);
    }
}

void LuaManager::Looper::Update() {
    if (_looper) _looper->Update();
}

void LuaManager::Looper::LateUpdate() {
    if (_looper) _looper->LateUpdate();
}

// Reached through the player's event, so the component's active state is checked here.
void LuaManager::Looper::FixedStep() {
    if (_looper && isActiveAndEnabled()) _looper->FixedUpdate();
}

// Leaves the player hook in place; without a looper the update methods do nothing until SetState
// supplies one.
void LuaManager::Looper::Stop() {
    if (_looper) _looper->Destroy();
    _looper.reset();
}

// The stored player is compared with the current one before use, since it may no longer exist. The
// delegate bound here equals the one added in SetState, which is how the removal finds it.
void LuaManager::Looper::OnDestroy() {
    Stop();
    // The frame loop may be gone already (then nothing is hooked to it any more).
    if (_player && engine::Player::Current() == _player)
        _player->OnFixedUpdate -= engine::Delegate<void()>::Bind<&Looper::FixedStep>(this);
    _player = nullptr;
}

// ---- the manager ----

engine::script::LuaState& LuaManager::State() const {
    // Methods that need the state fetch it here, so a call before Init or after Clear raises an
    // error instead of using a null pointer.
    if (!luaState) throw engine::InvalidOperationError("LuaManager: there is no Lua state (Init has not run, or Clear has)");
    return *luaState;
}

void LuaManager::Init() {
    if (luaState) throw engine::InvalidOperationError("LuaManager.Init: the Lua state exists already");
    std::shared_ptr<LuaResLoader> loader = InitLoader();
    luaState = std::make_unique<engine::script::LuaState>();
    luaState->SetFileLoader(loader);
    _entryState = EntryState::NotRun;
    try {
        // Native modules come only from the preloads opened here, never from the machine's
        // library folders.
        luaState->DoString("package.cpath = ''", "=LuaManager");
        OpenLibs();
        // Drops whatever opening the libraries left behind, so Bind begins with an empty stack.
        luaState->SetTop(0);
        Bind();
        LoadLuaFiles();
    } catch (...) {
        // A state that did not come up whole is not kept half-made.
        Clear();
        throw;
    }
}

std::shared_ptr<LuaResLoader> LuaManager::InitLoader() {
    luaLoader = std::make_shared<LuaResLoader>();
    return luaLoader;
}

void LuaManager::OpenLibs() {
    OpenCJson();
    if (LuaConst::openLuaSocket) OpenLuaSocket();
    if (LuaConst::openLuaDebugger) OpenZbsDebugger("127.0.0.1");
}

void LuaManager::OpenCJson() {
    lua_State* L = State().L();
    TopGuard guard(L);
    // In the registry, "_LOADED" is the table behind package.loaded, so modules stored in it are
    // found by require without any search.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    // An absolute index, as relative ones shift with each push below.
    const int loaded = lua_gettop(L);
    // Each module keeps a configuration of its own; both decode at most as deep as the rest of
    // the program reads JSON (cjson's own default is 1000 levels).
    const auto limitDepth = [L] {
        // Expects the module on top of the stack. The function and its number are consumed by the
        // call, leaving the module on top for lua_setfield.
        lua_getfield(L, -1, "decode_max_depth");
        lua_pushinteger(L, engine::kMaxJsonDepth);
        engine::script::ProtectedCall(L, 1, 0);
    };
    lua_pushcfunction(L, &luaopen_cjson);
    engine::script::ProtectedCall(L, 0, 1);
    limitDepth();
    lua_setfield(L, loaded, "cjson");
    lua_pushcfunction(L, &luaopen_cjson_safe);
    engine::script::ProtectedCall(L, 0, 1);
    limitDepth();
    lua_setfield(L, loaded, "cjson.safe");
}

void LuaManager::OpenLuaSocket() {
    // Tells OpenZbsDebugger that the preloads are in place. The switch outlives the state, so a
    // later Init opens the sockets again for its new state.
    LuaConst::openLuaSocket = true;
    engine::script::LuaState& state = State();
    state.Preload("socket.core", &LuaManager::LuaOpen_Socket_Core);
    state.Preload("mime.core", &LuaManager::LuaOpen_Mime_Core);
}

int LuaManager::LuaOpen_Socket_Core(lua_State* L) { return luaopen_socket_core(L); }

int LuaManager::LuaOpen_Mime_Core(lua_State* L) { return luaopen_mime_core(L); }

void LuaManager::OpenZbsDebugger(const std::string& ip) {
    std::error_code ec;
    // The error_code form does not throw: a missing or unreadable folder gives false and only a
    // warning is logged.
    if (!std::filesystem::is_directory(LuaConst::zbsDir, ec)) {
        engine::Log::Warning("ZeroBraneStudio not install or LuaConst.zbsDir not right");
        return;
    }
    // The address becomes part of a Lua text: anything but a plain host address is refused.
    if (!IsPlainAddress(ip)) {
        engine::Log::Error("LuaManager.OpenZbsDebugger: refused the debugger address '" + ip + "'");
        return;
    }
    if (!LuaConst::openLuaSocket) OpenLuaSocket();
    engine::script::LuaState& state = State();
    if (!LuaConst::zbsDir.empty()) {
        std::string dir = LuaConst::zbsDir;
        // Both "/x/mobdebug" and "/x/mobdebug/" give the search path "/x/mobdebug/?.lua".
        if (dir.back() != '/') dir += '/';
        state.AddSearchPath(dir + "?.lua");
    }
    state.DoString("DebugServerIp = '" + ip + "'", "=DebugServerIp");
}

void LuaManager::Bind() {
    // The hook is optional; without one, the state starts with no host bindings from here.
    if (BindHook) BindHook(State());
}

void LuaManager::LoadLuaFiles() { OnLoadFinished(); }

void LuaManager::OnLoadFinished() {
    // The state starts before the looper is attached, so no frame update reaches a state that has
    // not started.
    State().Start();
    StartLooper();
}

void LuaManager::StartLooper() {
    engine::script::LuaState& state = State();
    if (!loop) loop = gameObject().AddComponent<Looper>();
    loop->SetState(state);
}

void LuaManager::StartMain(const engine::Ref<engine::SceneObject>& splash, const engine::Value& resourceSplash,
                           float loadingPercent) {
    engine::script::LuaState& state = State();
    engine::Log::Info("StartMain");
    // Each failure value is set before the step it names, so an exception leaves the right one
    // behind: FileFailed if Main.lua throws, MainFailed if the function Main does.
    _entryState = EntryState::FileFailed;
    state.DoFile("Main.lua");
    engine::script::LuaFunctionRef main = state.GetFunction("Main");
    if (!main) {
        _entryState = EntryState::MainMissing;
        return;
    }
    _entryState = EntryState::MainFailed;
    try {
        engine::script::Call(main, splash, resourceSplash, loadingPercent);
    } catch (...) {
        // The reference is released on the failing path as well as on the normal one.
        main.Dispose();
        throw;
    }
    main.Dispose();
    _entryState = EntryState::Started;
    // Looked up only after Main has returned, so functions it defines are found. Until then both
    // references are empty and focus changes do nothing.
    applicationPause = state.GetFunction("OnApplicationPause");
    applicationResume = state.GetFunction("OnApplicationResume");
}

void LuaManager::StartUpdate(const engine::Ref<engine::SceneObject>& splash) {
    engine::script::LuaState& state = State();
    state.DoFile("ResUpdate/ResUpdateStarter.lua");
    engine::script::LuaFunctionRef start = state.GetFunction("StartUpdate");
    // A script that defines no StartUpdate is accepted silently; unlike StartMain, this method
    // leaves _entryState alone.
    if (!start) return;
    try {
        engine::script::Call(start, splash);
    } catch (...) {
        start.Dispose();
        throw;
    }
    start.Dispose();
}

void LuaManager::GC() {
    if (luaState) luaState->Collect();
}

void LuaManager::Clear() {
    if (!luaState) return;
    // Moved out first, so luaState is already null during the teardown: a nested Clear returns at
    // once and State() throws.
    std::unique_ptr<engine::script::LuaState> state = std::move(luaState);
    if (loop) {
        // The looper works on the state, so it is stopped before the state closes.
        loop->Stop();
        engine::Scene::Destroy(loop);
        loop.Reset();
    }
    // The function references belong to the state and are released while it is still open.
    applicationPause.Dispose();
    applicationResume.Dispose();
    applicationPause = {};
    applicationResume = {};
    state->Close();
}

void LuaManager::OnApplicationFocus(bool hasFocus) {
    if (!luaState) return;
    const engine::script::LuaFunctionRef& f = hasFocus ? applicationResume : applicationPause;
    // Empty when StartMain has not finished or the script does not define the function.
    if (!f) return;
    // A Lua error ends this call only; it is logged here so that its traceback is kept.
    try {
        f.Call();
    } catch (const engine::script::LuaError& e) {
        engine::Log::Exception(e.what(), e.Traceback());
    }
}

void LuaManager::OnDestroy() {
    if (luaState) {
        // The state is torn down even when the quit function fails.
        try {
            // The quit function needs a live state, so it runs before Clear. Its reference ends
            // with the if statement, before the state is closed.
            if (engine::script::LuaFunctionRef quit = luaState->GetFunction("OnApplicationQuit", false)) quit.Call();
        } catch (const engine::script::LuaError& e) {
            engine::Log::Exception(e.what(), e.Traceback());
        } catch (const std::exception& e) {
            engine::Log::Exception(e.what());
        }
    }
    Clear();
    MonoSingleton<LuaManager>::OnDestroy();
}

}  // namespace Framework
