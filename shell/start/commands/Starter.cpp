/*
 * Drives the application from the first scene object to the scripts' Main as a chain of callbacks.
 * Start either goes straight to InitSDK or first waits for the host to report consent. InitSDK
 * then opens a race between the host's identifier message and a per-frame timeout, and both ends
 * meet in StartAppOnce, which lets one of them through. StartApp builds the command sequence
 * around a shared StartContext, and its completion handler takes the loading objects out of that
 * context for StartMain. Every listener added along the way is bound to this object.
 */
#include "shell/start/commands/Starter.h"

#include <exception>
#include <vector>

#include "engine/core/Time.h"
#include "engine/script/LuaError.h"
#include "engine/store/Settings.h"
#include "shell/audio/AudioManager.h"
#include "shell/core/Scheduler.h"
#include "shell/lua/LuaManager.h"
#include "shell/native/NativeManager.h"
#include "shell/res/TovikResource.h"
#include "shell/start/Config.h"
#include "shell/start/commands/ConfigCommands.h"
#include "shell/start/commands/StartCommands.h"
#include "shell/ui/UILayerManager.h"
#include "shell/update/CheckVersionCommand.h"
#include "shell/update/SplashLoadingView.h"
#include "shell/update/UpdateResVersionCommand.h"

using Core::Config;

namespace {

// May be null, so every caller tests the result and skips its host step when there is no manager.
Tovik::NativeManager* Native() { return Tovik::NativeManager::instance.Get(); }

// Adding and removing each build a fresh callback, so removal depends on two bindings of the same
// method and object counting as equal. Both sides must keep using these helpers.
Core::HostListener::Callback OaidCallback(Starter* self) {
    return Core::HostListener::Action1::Bind<&Starter::OnGetOaid>(self);
}
Core::HostListener::Callback PrivacyCallback(Starter* self) {
    return Core::HostListener::Action0::Bind<&Starter::OnPrivacyAgree>(self);
}

engine::Log::MessageEvent::Handler LogHandler(Starter* self) {
    return engine::Log::MessageEvent::Handler::Bind<&Starter::CaptureLog>(self);
}

}  // namespace

void Starter::Awake() {
    MonoSingleton<Starter>::Awake();
    TryStartupLogReporter();
    auto& go = gameObject();
    // Each manager is added only when missing, so one already placed on the object is kept and not
    // doubled.
    if (!go.GetComponent<Framework::UILayerManager>()) go.AddComponent<Framework::UILayerManager>();
    if (!go.GetComponent<Framework::Scheduler>()) go.AddComponent<Framework::Scheduler>();
    if (!go.GetComponent<Framework::AudioManager>()) go.AddComponent<Framework::AudioManager>();
    if (!go.GetComponent<Framework::LuaManager>()) go.AddComponent<Framework::LuaManager>();
    if (!go.GetComponent<Tovik::NativeManager>()) go.AddComponent<Tovik::NativeManager>();
    if (auto* ui = Framework::UILayerManager::instance.Get())
        ui->SetPreferResolution(Config::MinAspect, Config::MaxAspect);
    // Gives the echo decision a second chance: Config::Env may by then hold a value that the call
    // at the top of Awake could not see.
    ResUpdate::InitConfigCommand::LocalConfigRead = engine::Delegate<void()>::Bind<&Starter::TryStartupLogReporter>(this);
}

void Starter::Start() {
    if (auto* native = Native()) {
        native->InitNotifyBridge();
        native->SetupAudio();
    }
    if (engine::Settings::GetInt(PrivacyKey, 0) != 0) InitSDK();
    else ShowPrivacyView();
}

void Starter::OnDestroy() {
    // The frame listener, the log handler and the LocalConfigRead hook all point at this object,
    // so they are dropped before the base class finishes the teardown.
    StopOaidWait();
    if (_capturingLog) engine::Log::logMessageReceived().Remove(LogHandler(this));
    _capturingLog = false;
    ResUpdate::InitConfigCommand::LocalConfigRead = {};
    MonoSingleton<Starter>::OnDestroy();
}

void Starter::ShowPrivacyView() {
    auto* native = Native();
    if (!native) return;
    // Listening starts before the view is requested, so an answer that arrives at once is not
    // missed.
    native->AddHostListener(Tovik::NativeMessageType::PrivacyAgree, PrivacyCallback(this), this);
    native->SendOpenPrivacy();
}

void Starter::OnPrivacyAgree() {
    if (auto* native = Native()) native->RemoveHostListener(Tovik::NativeMessageType::PrivacyAgree, PrivacyCallback(this), this);
    // Consent is saved before the SDKs start, so the next run skips the question even if this one
    // ends early.
    engine::Settings::SetInt(PrivacyKey, 1);
    engine::Settings::Save();
    InitSDK();
}

void Starter::InitSDK() {
    // The flag keeps a repeated call from adding the handler twice, which would report each error
    // twice.
    if (!_capturingLog) {
        engine::Log::logMessageReceived().Add(LogHandler(this));
        _capturingLog = true;
    }
    auto* native = Native();
    // The listener and the timeout are in place before the host is asked. If the host answered
    // inside InitSDK and the wait were added afterwards, the timeout would still expire later and
    // clear the identifiers just received.
    if (native) native->AddHostListener(Tovik::NativeMessageType::Oaid, OaidCallback(this), this);
    if (auto* scheduler = Framework::Scheduler::instance.Get()) {
        _waitingForOaid = true;
        _oaidWaitStart = engine::Time::RealtimeSinceStartup();
        scheduler->AddLateFrameListener(1, OaidWaitListener(), 0);
    }
    if (native) native->InitSDK();
}

// Does nothing when no wait is running, so the reply, the timeout and OnDestroy can each call it
// without checking.
void Starter::StopOaidWait() {
    if (!_waitingForOaid) return;
    _waitingForOaid = false;
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveLateFrameListener(OaidWaitListener());
}

void Starter::OnOaidWaitTick(float) {
    // Measures real time since InitSDK instead of summing frame times. With a wait begun at 3.0, a
    // tick at 12.5 returns and the first tick at 13.0 or later gives up.
    if (engine::Time::RealtimeSinceStartup() - _oaidWaitStart < OaidCallbackTimeout) return;
    StopOaidWait();
    // After a timeout the listener goes too, so a late reply cannot change the identifiers while
    // the start sequence is using them.
    if (auto* native = Native()) native->RemoveHostListener(Tovik::NativeMessageType::Oaid, OaidCallback(this), this);
    Config::Oaid.clear();
    Config::HwTrackId.clear();
    StartAppOnce();
}

void Starter::OnGetOaid(const engine::Value& msg) {
    if (auto* native = Native()) native->RemoveHostListener(Tovik::NativeMessageType::Oaid, OaidCallback(this), this);
    StopOaidWait();
    // The message is split at '^': "abc^def" gives Oaid "abc" and HwTrackId "def", "abc" alone
    // leaves HwTrackId empty, and pieces after the second are ignored. A message that is not a
    // string counts as empty text, which still yields one empty piece, so pieces[0] exists in
    // every case.
    std::string text = msg.IsString() ? msg.AsString() : std::string();
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find('^', from);
        pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    Config::Oaid = pieces[0];
    Config::HwTrackId = pieces.size() >= 2 ? pieces[1] : std::string();
    StartAppOnce();
}

void Starter::StartAppOnce() {
    if (_hasStartedApp) return;
    // Set before the call, so a second arrival during StartApp is turned away.
    _hasStartedApp = true;
    StartApp();
}

void Starter::StartApp() {
    ++_startCount;
    auto macro = std::make_shared<Framework::MacroCommand>();
    // Reset for each run, because StartMain reads it after the sequence to choose what to hand
    // over.
    Config::IsInAudit = false;
    macro->AddComand(std::make_shared<Start::InitLocalVersionCommand>());
    macro->AddParallelCommands({std::make_shared<ResUpdate::InitResManagerCommand>(),
                                std::make_shared<ResUpdate::InitConfigCommand>()});
    macro->AddComand(std::make_shared<ResUpdate::ShowSplashCommand>());
    macro->AddComand(std::make_shared<ResUpdate::RemoveUnuseAddonPackageData>());
    macro->AddComand(std::make_shared<Tovik::Scripts::Start::InitConfigFromServer>());
    if (!Config::IsDevMode) {
        macro->AddComand(std::make_shared<ResUpdate::CheckVersionCommand>());
        macro->AddComand(std::make_shared<ResUpdate::UpdateResVersionCommand>());
    }
    auto wait = std::make_shared<ResUpdate::WaitForSplashAnimEndCommand>();
    wait->delayFrame = 60;
    macro->AddComand(wait);
    macro->AddComand(std::make_shared<Start::InitManagerCommand>());
    // The commands receive this context as their start value, and keeping a reference here lets
    // OnStartCommandCompleted and StartMain read what they left in it.
    _startContext = std::make_shared<Start::StartContext>();
    _startContext->splash = _gameObjectSplash;
    _startCommand = macro;
    // Subscribed before Start, so a sequence that finishes inside that call is still noticed.
    macro->completedEvent.Add(Framework::Command::CompletedHandler::Bind<&Starter::OnStartCommandCompleted>(this));
    macro->Start(engine::Value(_startContext));
}

void Starter::OnStartCommandCompleted(Framework::Command& command) {
    command.completedEvent.Remove(Framework::Command::CompletedHandler::Bind<&Starter::OnStartCommandCompleted>(this));
    if (_startContext) {
        _gameObjectLoading = _startContext->loadingInstance;
        _resourceLoading = _startContext->loadingResource;
    }
    StartMain();
}

void Starter::StartMain() {
    auto* lua = Framework::LuaManager::instance.Get();
    if (!lua) return;
    engine::Value resource = _resourceLoading ? engine::Value(_resourceLoading) : engine::Value();
    // Cleared first, so mainError() describes the latest attempt only.
    _mainError.clear();
    try {
        if (Config::IsInAudit) {
            lua->StartMain(_gameObjectSplash, resource, 0.0f);
        } else {
            // Passes on the progress the loading view has reached, or 0 when the sequence left no
            // view.
            float p = _startContext && _startContext->loadingView ? _startContext->loadingView->GetPercent() : 0.0f;
            lua->StartMain(_gameObjectLoading, resource, p);
        }
    } catch (const engine::script::LuaError& e) {
        // This handler precedes the general one because a LuaError also brings a traceback for the
        // log.
        _mainError = e.what();
        engine::Log::Exception(std::string("Main could not be started: ") + e.what(), e.Traceback());
    } catch (const std::exception& e) {
        _mainError = e.what();
        engine::Log::Exception(std::string("Main could not be started: ") + e.what());
    }
}

void Starter::CaptureLog(const std::string& condition, const std::string& stackTrace, engine::LogType logType) {
    if (logType != engine::LogType::Error && logType != engine::LogType::Assert && logType != engine::LogType::Exception)
        return;
    if (auto* native = Native()) {
        try {
            native->ReportError(condition, stackTrace);
        } catch (const std::exception&) {
            // A host that cannot take the report must not turn one error into a loop of them.
        }
    }
}

void Starter::TryStartupLogReporter() {
    // The in-app log viewer is the engine's log echo in this host.
    bool open = (Config::Env && *Config::Env == "test") || engine::Settings::GetInt(LogReporterKey, 0) == 1;
    // Only ever switches the echo on, so running this twice is harmless and a closed setting
    // leaves the echo as it was.
    if (open) engine::Log::SetEcho(true);
}

// Opening takes effect at once and is saved; closing changes just the stored setting, which the
// next start-up reads.
void Starter::ToggleLogReporterOpenState() {
    if (engine::Settings::GetInt(LogReporterKey, 0) == 1) {
        engine::Settings::SetInt(LogReporterKey, 0);
        engine::Settings::Save();
    } else {
        engine::Settings::SetInt(LogReporterKey, 1);
        engine::Settings::Save();
        engine::Log::SetEcho(true);
    }
}
