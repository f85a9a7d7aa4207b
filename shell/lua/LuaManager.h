#pragma once
// The Lua host component: creates the one Lua state, opens the extra libraries (cjson and
// cjson.safe always; LuaSocket's "socket.core" and "mime.core" and the remote debugger only
// under the developer switches of LuaConst), binds the host classes, starts the state and its
// per-frame looper, runs the entry script "Main.lua", forwards focus changes and the quit to
// Lua, offers a full garbage collection and tears the state down.
//
// Life: created (attached, no state) -> Init (state, bound classes, looper; focus changes call
// nothing yet) -> StartMain (Main has run; focus changes reach OnApplicationPause /
// OnApplicationResume) -> Clear, run by the destruction hook (no state; IsClear). Clear and
// the hooks may run any number of times; without a state they do nothing.
//
// The classes are bound through BindHook, which the executable sets at boot (this module does
// not link the binding libraries).
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Value.h"
#include "engine/loop/Player.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "shell/core/MonoSingleton.h"
#include "shell/lua/LuaResLoader.h"

struct lua_State;

namespace engine::script {
class LuaState;
class LuaLooper;
}  // namespace engine::script

namespace Framework {

class LuaManager : public MonoSingleton<LuaManager> {
public:
    static constexpr const char* FullTypeName = "Framework.LuaManager";

    // Registers every script-facing host class with a new state (set by the host at boot).
    static inline std::function<void(engine::script::LuaState&)> BindHook;

    // The component that raises the scripts' per-frame functions (Update and LateUpdate in the
    // component phases, FixedUpdate on the frame loop's fixed steps).
    class Looper : public engine::Component {
    public:
        Looper();
        ~Looper() override;
        void SetState(engine::script::LuaState& state);
        void Update() override;
        void LateUpdate() override;
        void OnDestroy() override;
        // Stops calling into the state.
        void Stop();

    private:
        void FixedStep();
        std::unique_ptr<engine::script::LuaLooper> _looper;
        engine::Player* _player = nullptr;  // whose fixed steps raise FixedUpdate
    };

    // How far the entry script got (for the host, which decides whether a run can go on).
    enum class EntryState {
        NotRun,       // StartMain has not run
        FileFailed,   // "Main.lua" was not found, did not load or failed while running
        MainMissing,  // the file ran but defines no global Main
        MainFailed,   // Main raised an error
        Started,      // Main returned
    };

    LuaManager();
    ~LuaManager() override;

    std::shared_ptr<LuaResLoader> luaLoader;
    std::unique_ptr<engine::script::LuaState> luaState;
    engine::Ref<Looper> loop;
    engine::script::LuaFunctionRef applicationPause;
    engine::script::LuaFunctionRef applicationResume;

    // Builds and starts the state: InitLoader, the state, OpenLibs, an empty stack, Bind,
    // LoadLuaFiles (which ends in OnLoadFinished). Raises engine::InvalidOperationError when a
    // state exists already.
    void Init();

    // Logs "StartMain", runs "Main.lua", calls the global Main(splash, resourceSplash,
    // loadingPercent) and keeps OnApplicationPause / OnApplicationResume for the focus hook.
    // A load or run error (engine::script::LuaError, with the traceback) reaches the caller;
    // a missing Main is logged ("Lua function Main not exists") and nothing more happens.
    // resourceSplash is the loading view's resource handle (nil when there is none).
    void StartMain(const engine::Ref<engine::SceneObject>& splash, const engine::Value& resourceSplash,
                   float loadingPercent);

    // Runs "ResUpdate/ResUpdateStarter.lua" and calls its global StartUpdate(splash).
    void StartUpdate(const engine::Ref<engine::SceneObject>& splash);

    // One full garbage-collection cycle of the state.
    void GC();
    virtual void Clear();
    bool IsClear() const { return !luaState; }
    EntryState entryState() const { return _entryState; }

    // Focus hook: OnApplicationResume when the app gains focus, OnApplicationPause when it
    // loses it (once StartMain has found them). A Lua error in them is logged with its
    // traceback.
    void OnApplicationFocus(bool hasFocus) override;
    // Destruction hook: OnApplicationQuit (when the scripts define it), Clear, then the base.
    void OnDestroy() override;

    virtual std::shared_ptr<LuaResLoader> InitLoader();
    virtual void OpenLibs();
    virtual void Bind();
    virtual void LoadLuaFiles();
    virtual void OnLoadFinished();

    void OpenCJson();
    void OpenLuaSocket();
    // Connects the remote debugger at ip; without LuaConst.zbsDir logs the warning
    // "ZeroBraneStudio not install or LuaConst.zbsDir not right" and does nothing.
    void OpenZbsDebugger(const std::string& ip = "127.0.0.1");
    void StartLooper();

    static int LuaOpen_Socket_Core(lua_State* L);
    static int LuaOpen_Mime_Core(lua_State* L);

private:
    engine::script::LuaState& State() const;

    EntryState _entryState = EntryState::NotRun;
};

}  // namespace Framework
