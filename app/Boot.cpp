#include "app/Boot.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/DesktopHost.h"
#include "app/ScriptBindings.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Time.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/script/Application.h"
#include "engine/store/Settings.h"
#include "engine/ui/UITemplates.h"
#include "shell/lua/LuaConst.h"
#include "shell/lua/TransformNode2Lua.h"
#include "shell/res/ArmatureFactory.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/GCManager.h"
#include "shell/res/GlobalCache.h"
#include "shell/res/ResLoader.h"
#include "shell/res/ResManager.h"
#include "shell/res/TovikResource.h"
#include "shell/res/TovikShaderUtils.h"
#include "shell/core/Config.h"
#include "shell/start/Starter.h"

namespace host {

namespace fs = std::filesystem;

std::string Boot::DefaultDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / "quillbay").string();
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw std::runtime_error("no data folder: HOME is not set (give one with --data)");
    return (fs::path(home) / ".local/share/quillbay").string();
}

namespace {

// Why no file can be made in folder (the errno text, with its name for the common ones), or ""
// when one can. The probe file is removed at once.
std::string CannotWriteIn(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return "it is not a folder";
    std::string probe = (folder / ".quillbay-write-check-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        const int code = errno;
        std::string why = std::strerror(code);
        if (code == EACCES) why += " (EACCES)";
        else if (code == EROFS) why += " (EROFS)";
        else if (code == ENOSPC) why += " (ENOSPC)";
        else if (code == ENOTDIR) why += " (ENOTDIR)";
        return why;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace

void Boot::ResetProcessState() {
    // What the managers that live for the whole process hold from an earlier boot: the cached
    // resource handles and the loaders still working on them (a run that ends at its frame
    // limit may stop in the middle of a load), the catalogues, the shaders, the configuration.
    while (!Framework::ResLoader::listResLoader().empty()) {
        Framework::ResLoader::Ptr loader = Framework::ResLoader::listResLoader().front();
        loader->Cancel();
        Framework::ResLoader::Release(loader);
    }
    Framework::TovikResource::ClearAll();
    Framework::ResManager::instance()->Dispose();
    Core::GlobalCache::Reset();
    Framework::TovikShaderUtils::Clear();
    Tovik::ArmatureFactory::factory().Clear();
    Core::Config::ResetDefaults();
}

BootOptions Boot::Prepare(BootOptions options) {
    std::error_code ec;
    fs::path app = fs::absolute(options.appFolder, ec);
    if (options.appFolder.empty() || ec || !fs::is_directory(app, ec))
        throw std::runtime_error("the app folder \"" + options.appFolder + "\" does not exist or is not a folder");
    fs::path data = fs::absolute(options.dataFolder.empty() ? DefaultDataFolder() : options.dataFolder, ec);
    if (!ec) fs::create_directories(data, ec);
    if (ec || !fs::is_directory(data))
        throw std::runtime_error("the data folder \"" + data.string() + "\" cannot be made: " +
                                 (ec ? ec.message() : std::string("a file of that name is in the way")));
    // Settings, the version cache and every save go here: a folder that cannot take a file
    // is said now, with the system's reason, rather than as a warning at each save.
    for (const fs::path& folder : {data, data / "AppCache"}) {
        if (folder != data && !fs::exists(folder, ec)) continue;
        if (const std::string why = CannotWriteIn(folder); !why.empty())
            throw std::runtime_error(std::string(folder == data ? "the data folder" : "the version cache folder") + " \"" +
                                     folder.string() + "\" cannot be written: " + why);
    }
    options.appFolder = app.lexically_normal().string();
    options.dataFolder = data.lexically_normal().string();
    SetUpProcess(options);

    engine::Time::Reset();
    if (options.simulatedClock) {
        int rate = options.targetFrameRate > 0 ? options.targetFrameRate : 30;
        engine::Time::UseSimulatedClock(1.0 / rate);
    } else {
        engine::Time::UseSystemClock();
    }
    return options;
}

void Boot::SetUpProcess(const BootOptions& options) {
    // A boot starts as the app's process does, whatever ran before it in this one.
    ResetProcessState();
    engine::AppFolders::Set(options.dataFolder, options.appFolder, options.appFolder);
    Framework::FileConfig::ResetFromFolders();
    // What saves killed on the way (a crash, a kill) left behind in the data folder.
    Framework::FileUtil::SweepSideFiles(options.dataFolder, true);
    LuaConst::ResetFromFolders();
    // The version set-up of the storage table fills the Lua host's script folders too.
    Framework::FileConfig::LuaPathSetup =
        Framework::FileConfig::PathSetupHook::FromFunction(&LuaConst::SetupVersion);
}

void Boot::Restart() {
    // The scene goes (the failed content's Lua state is closed already), then the process
    // state, and a new start-up object begins again from its first frame; the clock, the
    // settings store and the host stay.
    scene_.Clear();
    SetUpProcess(options_);
    engine::script::Application::SetQuitHook([this](int exitCode) { player_.Quit(exitCode); });
    starter_ = scene_.CreateObject("Starter");
    starter_->AddComponent<Starter>();
    handOverFrame_ = 0;
    ++restarts_;
}

Boot::Boot(const BootOptions& options) : options_(Prepare(options)), player_(scene_) {
    engine::Scene::SetActive(&scene_);
    scene_.SetName("Start");
    player_.SetTargetFrameRate(options_.targetFrameRate);
    // Simulated time takes no real time: each frame waits for the work in flight on other
    // threads, so that its results arrive at the same frame on every run.
    player_.SetLockstep(options_.simulatedClock);
    engine::script::Application::Reset();
    engine::script::Application::SetQuitHook([this](int exitCode) { player_.Quit(exitCode); });
    Framework::LuaManager::BindHook = &BindAllScriptClasses;
    // Object templates instantiate their UI components (canvases, images, texts, buttons).
    engine::ui::RegisterTemplateComponents();
    // And their colliders and rigidbodies.
    engine::Physics2D::RegisterTemplateComponents();
    // And the nodes they prepare for scripts (TransformNode2Lua, FindBoneByIndex).
    Framework::TransformNode2Lua::RegisterTemplateComponents();
    // ... and the components of every module by their class names ("ButtonTrigger").
    RegisterComponentKinds();
    // The resource garbage pass asks the Lua host for a full collection of the state.
    Framework::GCManager::luaCollect = [] {
        if (Framework::LuaManager* lua = Framework::LuaManager::instance.Get()) lua->GC();
    };
    // The start-up object and its component: the creation hook attaches the managers; the
    // start hook (first frame) begins with the consent.
    starter_ = scene_.CreateObject("Starter");
    starter_->AddComponent<Starter>();
    // Last, so that a failed boot leaves no host behind.
    if (!engine::HostBridge::Current()) {
        DesktopHostOptions hostOptions;
        hostOptions.agreePrivacy = options_.agreePrivacy;
        hostOptions.onConsentRefused = [refused = consentRefused_] { refused->store(true); };
        hostOptions.statisticsLogPath = (fs::path(options_.dataFolder) / DesktopHost::StatisticsLogName).string();
        host_ = std::make_shared<DesktopHost>(hostOptions);
        engine::HostBridge::Install(host_);
    }
}

Boot::~Boot() {
    // The components' destruction hooks run here (LuaManager calls OnApplicationQuit).
    scene_.Clear();
    ResetProcessState();
    engine::script::Application::Reset();
    Framework::GCManager::luaCollect = nullptr;
    engine::Settings::Close();
    if (engine::Scene::Active() == &scene_) engine::Scene::SetActive(nullptr);
    if (host_ && engine::HostBridge::Current() == host_) {
        engine::HostBridge::Install(nullptr);
        engine::HostMessageChannel::Reset();
    }
}

engine::Ref<Framework::LuaManager> Boot::luaManager() const {
    return starter_ ? starter_->GetComponent<Framework::LuaManager>() : engine::Ref<Framework::LuaManager>();
}

Boot::StartState Boot::startState() const {
    using Entry = Framework::LuaManager::EntryState;
    Starter* starter = starter_ ? starter_->GetComponent<Starter>().Get() : nullptr;
    if (!starter || !starter->startCommand() || starter->startCommand()->status == Framework::Command::Status::Runing)
        return {};
    auto lua = luaManager();
    if (!lua) return {Stage::Failed, "the start-up object has no LuaManager"};
    const std::string& error = starter->mainError();
    switch (lua->entryState()) {
        case Entry::Started:
            return {Stage::InMain, ""};
        case Entry::MainFailed:
            // Main may have started routines and per-frame functions before it failed: the
            // app goes on with what it has, as it would on the device.
            return {Stage::InMain, "Main raised an error (the run goes on): " + error};
        case Entry::MainMissing:
            return {Stage::Failed, "Main.lua defines no global function Main"};
        case Entry::FileFailed:
            return {Stage::Failed, "Main.lua could not be run: " + error};
        case Entry::NotRun:
        default:
            return {Stage::Failed, "the start sequence ended without running Main" + (error.empty() ? std::string() : ": " + error)};
    }
}

namespace {

// Where a start that has not reached Main is waiting.
std::string WhereTheStartWaits(Starter* starter) {
    if (!starter) return "the start-up component is gone";
    if (!starter->hasStartedApp()) {
        if (starter->isWaitingForOaid()) return "it was waiting for the device identifiers";
        return "privacy consent was not given (answer the question at the terminal, or pass --agree-privacy)";
    }
    const auto& macro = starter->startCommand();
    if (!macro) return "the start sequence did not begin";
    return "the start sequence was still running (group " + std::to_string(macro->currentIndex() + 1) + " of " +
           std::to_string(macro->groupCount()) + ")";
}

}  // namespace

int Boot::Run(std::int64_t maxFrames, const std::atomic<int>* stopSignal, const HandOverHandler& onHandOver) {
    runMessage_.clear();
    while (!player_.quitRequested() && (maxFrames <= 0 || player_.framesRun() < maxFrames)) {
        player_.RunFrame();
        // The second failed start on a new update: the app starts again, on the content
        // before the update (the new start returns to it first).
        if (Starter* s = starter_ ? starter_->GetComponent<Starter>().Get() : nullptr; s && s->restartWanted() && restarts_ < MaxRestarts) {
            Restart();
            continue;
        }
        if (handOverFrame_ == 0) {
            StartState state = startState();
            if (state.stage != Stage::Starting) {
                handOverFrame_ = player_.framesRun();
                if (onHandOver) onHandOver(state);
                if (state.stage == Stage::Failed) {
                    runMessage_ = state.message;
                    return 1;
                }
            }
        }
        if (handOverFrame_ == 0 && consentRefused_->load()) {
            runMessage_ = "privacy consent was not given at the terminal; the app does not start without it";
            return 1;
        }
        if (stopSignal) {
            int sig = stopSignal->load(std::memory_order_relaxed);
            if (sig != 0 && !player_.quitRequested()) player_.Quit(128 + sig);
        }
    }
    if (player_.quitRequested()) return player_.exitCode();
    if (handOverFrame_ == 0) {
        Starter* starter = starter_ ? starter_->GetComponent<Starter>().Get() : nullptr;
        runMessage_ = "the start did not reach Main within " + std::to_string(player_.framesRun()) + " frames: " +
                      WhereTheStartWaits(starter);
        return 1;
    }
    return 0;
}

}  // namespace host
