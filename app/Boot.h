#pragma once
// The boot of the shell on the desktop: it reports the app folders to the engine, sets up the
// storage and script folder tables from them, selects the clock, builds the scene and the
// frame loop, and creates the start-up scene object "Starter" with the manager components
// (Scheduler, AudioManager, LuaManager, then NativeManager). Everything that runs the app (the run command,
// and tests of the whole shell) starts here, so that the managers are attached in one place. While a Boot
// lives, Engine.Application.Quit(code) from the scripts ends its frame loop with that code.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/host/HostBridge.h"

#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "shell/lua/LuaManager.h"

namespace host {

struct BootOptions {
    std::string appFolder;   // the app package: package assets and data folder
    std::string dataFolder;  // persistent data; empty: DefaultDataFolder()
    bool simulatedClock = false;
    int targetFrameRate = 30;
    // The desktop host's consent without asking (--agree-privacy). Boot installs the desktop
    // host for its lifetime unless a host is installed already (tests bring a recording host).
    bool agreePrivacy = false;
};

class Boot {
public:
    // Raises std::runtime_error when the app folder is missing or the data folder cannot be
    // made.
    explicit Boot(const BootOptions& options);
    Boot(const Boot&) = delete;
    Boot& operator=(const Boot&) = delete;
    // Destroys the scene (the components' OnDestroy hooks run) and closes the settings store.
    ~Boot();

    // $XDG_DATA_HOME/quillbay, else ~/.local/share/quillbay.
    static std::string DefaultDataFolder();

    engine::Scene& scene() { return scene_; }
    engine::Player& player() { return player_; }
    engine::Ref<engine::SceneObject> starter() const { return starter_; }
    const BootOptions& options() const { return options_; }

    // How the Lua start went: canGoOn is false when the app cannot run (no Lua state, no
    // "Main.lua", a file that does not load or run, no Main); message says what went wrong
    // (also when the run goes on after an error inside Main). Errors are in the log with
    // their tracebacks.
    struct LuaStart {
        bool canGoOn = true;
        std::string message;
    };
    // Creates the Lua state through the start-up object's LuaManager, runs "Main.lua" and
    // calls Main(the start-up object as splash, nil for the loading view's resource, 0).
    LuaStart StartLua();
    engine::Ref<Framework::LuaManager> luaManager() const { return luaManager_; }

    // Runs frames until the content quits, maxFrames frames have run (0: no limit) or
    // stopSignal becomes non-zero (then the exit code is 128 + that signal). Returns the
    // exit code: the content's, or 0 when the frame limit ended the run.
    int Run(std::int64_t maxFrames, const std::atomic<int>* stopSignal = nullptr);

private:
    static BootOptions Prepare(BootOptions options);
    void AttachManagers();

    BootOptions options_;
    std::shared_ptr<engine::HostBridge> host_;  // the host Boot installed, if it did
    engine::Scene scene_;
    engine::Player player_;
    engine::Ref<engine::SceneObject> starter_;
    engine::Ref<Framework::LuaManager> luaManager_;
};

}  // namespace host
