#include "app/Boot.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/DesktopHost.h"
#include "app/ScriptBindings.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Time.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/Log.h"
#include "engine/script/Application.h"
#include "engine/script/LuaError.h"
#include "engine/store/Settings.h"
#include "engine/ui/UITemplates.h"
#include "shell/audio/AudioManager.h"
#include "shell/core/Scheduler.h"
#include "shell/lua/LuaConst.h"
#include "shell/native/NativeManager.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/GCManager.h"
#include "shell/start/Config.h"
#include "shell/ui/UILayerManager.h"

namespace host {

namespace fs = std::filesystem;

std::string Boot::DefaultDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / "quillbay").string();
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw std::runtime_error("no data folder: HOME is not set (give one with --data)");
    return (fs::path(home) / ".local/share/quillbay").string();
}

BootOptions Boot::Prepare(BootOptions options) {
    std::error_code ec;
    fs::path app = fs::absolute(options.appFolder, ec);
    if (options.appFolder.empty() || ec || !fs::is_directory(app, ec))
        throw std::runtime_error("the app folder \"" + options.appFolder + "\" does not exist or is not a folder");
    fs::path data = fs::absolute(options.dataFolder.empty() ? DefaultDataFolder() : options.dataFolder, ec);
    if (!ec) fs::create_directories(data, ec);
    if (ec || !fs::is_directory(data))
        throw std::runtime_error("the data folder \"" + data.string() + "\" cannot be made: " + ec.message());
    options.appFolder = app.lexically_normal().string();
    options.dataFolder = data.lexically_normal().string();
    engine::AppFolders::Set(options.dataFolder, options.appFolder, options.appFolder);
    Framework::FileConfig::ResetFromFolders();
    // What saves killed on the way (a crash, a kill) left behind in the data folder.
    Framework::FileUtil::SweepSideFiles(options.dataFolder, true);
    LuaConst::ResetFromFolders();
    // The version set-up of the storage table fills the Lua host's script folders too.
    Framework::FileConfig::LuaPathSetup =
        Framework::FileConfig::PathSetupHook::FromFunction(&LuaConst::SetupVersion);

    engine::Time::Reset();
    if (options.simulatedClock) {
        int rate = options.targetFrameRate > 0 ? options.targetFrameRate : 30;
        engine::Time::UseSimulatedClock(1.0 / rate);
    } else {
        engine::Time::UseSystemClock();
    }
    return options;
}

Boot::Boot(const BootOptions& options) : options_(Prepare(options)), player_(scene_) {
    engine::Scene::SetActive(&scene_);
    player_.SetTargetFrameRate(options_.targetFrameRate);
    engine::script::Application::Reset();
    engine::script::Application::SetQuitHook([this](int exitCode) { player_.Quit(exitCode); });
    Framework::LuaManager::BindHook = &BindAllScriptClasses;
    // Object templates instantiate their UI components (canvases, images, texts, buttons).
    engine::ui::RegisterTemplateComponents();
    // The resource garbage pass asks the Lua host for a full collection of the state.
    Framework::GCManager::luaCollect = [] {
        if (Framework::LuaManager* lua = Framework::LuaManager::instance.Get()) lua->GC();
    };
    starter_ = scene_.CreateObject("Starter");
    AttachManagers();
    // Last, so that a failed boot leaves no host behind.
    if (!engine::HostBridge::Current()) {
        DesktopHostOptions hostOptions;
        hostOptions.agreePrivacy = options_.agreePrivacy;
        host_ = std::make_shared<DesktopHost>(hostOptions);
        engine::HostBridge::Install(host_);
    }
}

Boot::~Boot() {
    // The components' destruction hooks run here (LuaManager calls OnApplicationQuit).
    scene_.Clear();
    engine::script::Application::Reset();
    Framework::GCManager::luaCollect = nullptr;
    engine::Settings::Close();
    if (engine::Scene::Active() == &scene_) engine::Scene::SetActive(nullptr);
    if (host_ && engine::HostBridge::Current() == host_) {
        engine::HostBridge::Install(nullptr);
        engine::HostMessageChannel::Reset();
    }
}

void Boot::AttachManagers() {
    // The manager components of the start-up object, in the order they set themselves up: the
    // UI camera, canvas and layers exist before the scheduler.
    auto ui = starter_->AddComponent<Framework::UILayerManager>();
    starter_->AddComponent<Framework::Scheduler>();
    starter_->AddComponent<Framework::AudioManager>();
    luaManager_ = starter_->AddComponent<Framework::LuaManager>();
    starter_->AddComponent<Tovik::NativeManager>();
    // The canvas fits the screen once, at start.
    if (ui) ui->SetPreferResolution(Core::Config::MinAspect, Core::Config::MaxAspect);
}

Boot::LuaStart Boot::StartLua() {
    using Entry = Framework::LuaManager::EntryState;
    LuaStart result;
    if (!luaManager_) {
        result.canGoOn = false;
        result.message = "the start-up object has no LuaManager";
        return result;
    }
    try {
        if (luaManager_->IsClear()) luaManager_->Init();
    } catch (const engine::script::LuaError& e) {
        engine::Log::Exception(e.what(), e.Traceback());
        return {false, std::string("the Lua state could not be created: ") + e.what()};
    } catch (const std::exception& e) {
        engine::Log::Exception(e.what());
        return {false, std::string("the Lua state could not be created: ") + e.what()};
    }
    std::string error;
    try {
        luaManager_->StartMain(starter_, engine::Value(), 0.0f);
    } catch (const engine::script::LuaError& e) {
        engine::Log::Exception(e.what(), e.Traceback());
        error = e.what();
    } catch (const std::exception& e) {
        engine::Log::Exception(e.what());
        error = e.what();
    }
    switch (luaManager_->entryState()) {
        case Entry::Started:
            break;
        case Entry::MainFailed:
            // Main may have started routines and per-frame functions before it failed: the
            // app goes on with what it has, as it would on the device.
            result.message = "Main raised an error (the run goes on): " + error;
            break;
        case Entry::MainMissing:
            result.canGoOn = false;
            result.message = "Main.lua defines no global function Main";
            break;
        default:
            result.canGoOn = false;
            result.message = "Main.lua could not be run: " + error;
            break;
    }
    return result;
}

int Boot::Run(std::int64_t maxFrames, const std::atomic<int>* stopSignal) {
    while (!player_.quitRequested() && (maxFrames <= 0 || player_.framesRun() < maxFrames)) {
        player_.RunFrame();
        if (stopSignal) {
            int sig = stopSignal->load(std::memory_order_relaxed);
            if (sig != 0 && !player_.quitRequested()) player_.Quit(128 + sig);
        }
    }
    return player_.quitRequested() ? player_.exitCode() : 0;
}

}  // namespace host
