#pragma once
// The boot of the shell on the desktop: it reports the app folders to the engine, sets up the
// storage and script folder tables from them, selects the clock, builds the scene and the frame
// loop, and creates the start-up scene object "Starter" with the start-up component (Starter),
// whose creation hook attaches the manager components. From the first frame on Starter asks the
// host for consent, waits for the identifiers, runs the whole start sequence and hands the
// loading screen over to the scripts' Main. Everything that runs the app (the run command, and
// tests of the whole shell) starts here. While a Boot lives, Engine.Application.Quit(code) from
// the scripts ends its frame loop with that code.
//
// On the simulated clock the frame loop runs in lockstep (engine/core/Lockstep.h): before each
// frame it waits for the work in flight on other threads, so a run gives the same frames every
// time.
#include <atomic>
#include <cstdint>
#include <functional>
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
    engine::Ref<Framework::LuaManager> luaManager() const;

    // How far the start has got.
    enum class Stage {
        Starting,  // consent, identifiers or the start sequence still running
        InMain,    // the hand-over ran Main (also when Main raised an error: the app goes on)
        Failed,    // the hand-over could not run Main: no "Main.lua", a file that does not
                   // load or run, no Main, no Lua state
    };
    struct StartState {
        Stage stage = Stage::Starting;
        // What went wrong: why the start failed, or the error Main raised. Errors are in the
        // log with their tracebacks.
        std::string message;
    };
    StartState startState() const;
    // The frame (counted from 1) in which the hand-over ran; 0 before.
    std::int64_t handOverFrame() const { return handOverFrame_; }

    // Runs frames until the content quits, the hand-over fails, maxFrames frames have run (0:
    // no limit) or stopSignal becomes non-zero. Returns the exit code: the content's; 128 +
    // the signal; 1 when the hand-over failed or the frame limit came before the hand-over;
    // 0 when the frame limit ended a run that reached Main. runMessage() says why a run ended
    // with 1. A consent refused at the terminal (the desktop host Boot installed asked there)
    // ends the run before Main at once, with 1: nobody else can answer, and the app would wait
    // for consent without limit.
    // onHandOver, when given, hears the state once, right after the frame of the hand-over.
    // When the second start on a new update fails (ResUpdate::LaunchGuard), the app starts
    // again in the same run on the content before the update, and onHandOver hears its
    // hand-over too.
    using HandOverHandler = std::function<void(const StartState&)>;
    int Run(std::int64_t maxFrames, const std::atomic<int>* stopSignal = nullptr, const HandOverHandler& onHandOver = {});
    const std::string& runMessage() const { return runMessage_; }

private:
    static BootOptions Prepare(BootOptions options);
    // The process state a start begins from: the folder tables, the swept side files.
    static void SetUpProcess(const BootOptions& options);
    // Starts the app again in this run: a new scene content and start-up object.
    void Restart();
    static constexpr int MaxRestarts = 2;
    static void ResetProcessState();

    BootOptions options_;
    std::shared_ptr<engine::HostBridge> host_;  // the host Boot installed, if it did
    // Set (from the host's answering thread) when the person at the terminal refused consent.
    std::shared_ptr<std::atomic<bool>> consentRefused_ = std::make_shared<std::atomic<bool>>(false);
    engine::Scene scene_;
    engine::Player player_;
    engine::Ref<engine::SceneObject> starter_;
    std::int64_t handOverFrame_ = 0;
    int restarts_ = 0;
    std::string runMessage_;
};

}  // namespace host
