/*
 * Drives the start of the app from the first scene object to the scripts' Main. Awake attaches the
 * managers and begins reading packaged files; Start then goes through the consent step or straight
 * to InitSDK. From there either the host's identifier message or a timeout reaches StartAppOnce,
 * which lets a single start sequence through. StartApp queues the commands, and their shared
 * StartContext carries the loading screen to StartMain. When Main runs content on trial, a frame
 * listener or a normal shutdown settles the trial as good, while a failed Main may ask for a
 * restart.
 */
#include "shell/start/Starter.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "engine/script/LuaError.h"
#include "engine/loop/Player.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/store/Settings.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UITemplates.h"
#include "shell/res/ArmatureFactory.h"
#include "shell/audio/AudioManager.h"
#include "shell/core/Scheduler.h"
#include "shell/lua/LuaManager.h"
#include "shell/native/ErrorHandler.h"
#include "shell/native/NativeManager.h"
#include "shell/res/TovikResource.h"
#include "shell/core/Config.h"
#include "shell/start/ConfigCommands.h"
#include "shell/start/LogReporterView.h"
#include "shell/start/StartCommands.h"
#include "shell/ui/ScreenUtil.h"
#include "shell/ui/UILayerManager.h"
#include "shell/update/CheckVersionCommand.h"
#include "shell/update/LaunchGuard.h"
#include "shell/update/SplashLoadingView.h"
#include "shell/update/UpdateResVersionCommand.h"

using Core::Config;

namespace {

Tovik::NativeManager* Native() { return Tovik::NativeManager::instance.Get(); }

// Each Add and Remove builds a fresh callback from this helper, so removal relies on two bindings
// of the same method and object comparing equal. Bind the same method in both places, or the
// listener stays registered.
Core::HostListener::Callback OaidCallback(Starter* self) {
    return Core::HostListener::Action1::Bind<&Starter::OnGetOaid>(self);
}
Core::HostListener::Callback PrivacyCallback(Starter* self) {
    return Core::HostListener::Action0::Bind<&Starter::OnPrivacyAgree>(self);
}

engine::Log::MessageEvent::Handler LogHandler(Starter* self) {
    return engine::Log::MessageEvent::Handler::Bind<&Starter::CaptureLog>(self);
}

// An instance of a start-up template, or empty (with the error logged) when it cannot be made.
engine::Ref<engine::SceneObject> InstanceOf(const std::shared_ptr<engine::ObjectTemplate>& tpl, const char* what) {
    if (!engine::Asset::IsLive(tpl)) {
        engine::Log::Warning(std::string("Starter: there is no ") + what + " template; the start goes on without it");
        return {};
    }
    // An exception from a broken template ends here as a logged error and an empty reference.
    // Otherwise it would leave Awake or InitSDK half way through, for the sake of a screen the
    // start can do without.
    try {
        return tpl->Instantiate();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Starter: the ") + what + " could not be made: " + e.what());
        return {};
    }
}

}  // namespace

std::shared_ptr<engine::ObjectTemplate> Starter::DefaultSplash() {
    // Anchors at 0 and 1 with no size delta make a rect fill its parent. The root and the title
    // both use it, so the title covers the image and its text is centred there.
    const engine::Json stretch = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}};
    engine::Json title = {
        {"name", "Title"}, {"layer", 5}, {"rect", stretch},
        {"components", engine::Json::array({{{"type", "Text"}, {"text", "Quillbay"}, {"fontSize", 120},
                                             {"color", {1, 1, 1, 1}}, {"alignment", "MiddleCenter"},
                                             {"horizontalOverflow", "Overflow"}, {"raycastTarget", false}}})}};
    // AddSplashToUILayer looks this child up by the name "Image" and scales it by the ratio of
    // this size. A replacement template without such a child is still shown, just not resized.
    engine::Json image = {
        {"name", "Image"}, {"layer", 5}, {"rect", {{"sizeDelta", {1280, 720}}}},
        {"components", engine::Json::array({{{"type", "Image"}, {"color", {0.16, 0.55, 0.62, 1}}}})},
        {"children", engine::Json::array({title})}};
    engine::Json root = {
        {"name", "Splash"}, {"layer", 5}, {"rect", stretch},
        {"components", engine::Json::array({{{"type", "Image"}, {"color", {1, 1, 1, 1}}}})},
        {"children", engine::Json::array({image})}};
    engine::Json doc = {{"version", engine::ObjectTemplate::kVersion}, {"root", root}};
    // The document is written out as text and parsed again, so the built-in splash takes the same
    // path as any other template text.
    return engine::ObjectTemplate::Parse(doc.dump(), "Splash");
}

std::shared_ptr<engine::ObjectTemplate> Starter::DefaultLogReporter() { return Start::LogReporterView::DefaultTemplate(); }

void Starter::Awake() {
    MonoSingleton<Starter>::Awake();
    // The start-up scene's templates are made of UI components and the log viewer.
    engine::ui::RegisterTemplateComponents();
    Start::LogReporterView::RegisterTemplateComponent();
    // The template components must be registered before this call, which may already instantiate
    // the log viewer.
    TryStartupLogReporter();
    engine::Screen::SetSleepTimeout(engine::Screen::NeverSleep);
    if (auto* player = engine::Player::Current()) player->SetTargetFrameRate(Config::TargetFrameRate);
    auto& go = gameObject();
    // Each manager is added only if the scene object does not carry it yet, so a scene may supply
    // its own without getting a second one.
    if (!go.GetComponent<Framework::UILayerManager>()) go.AddComponent<Framework::UILayerManager>();
    if (!go.GetComponent<Framework::Scheduler>()) go.AddComponent<Framework::Scheduler>();
    if (!go.GetComponent<Framework::AudioManager>()) go.AddComponent<Framework::AudioManager>();
    if (!go.GetComponent<Framework::LuaManager>()) go.AddComponent<Framework::LuaManager>();
    if (!go.GetComponent<Tovik::NativeManager>()) go.AddComponent<Tovik::NativeManager>();
    if (!go.GetComponent<Tovik::ErrorHandler>()) go.AddComponent<Tovik::ErrorHandler>();
    Tovik::ArmatureFactory::factory().Init(go);
    // Runs after the managers are attached, because it also passes the aspect bounds to
    // UILayerManager, and would skip that step if there were no instance.
    AdjustResolution();
    // The packaged files of the first start steps depend on nothing the consent or the
    // identifiers bring: their reads go on while the host answers.
    Start::InitLocalVersionCommand::Prefetch();
    ResUpdate::InitResManagerCommand::Prefetch();
    // The viewer gets a second chance here, since Config::Env may not be set during Awake.
    // TryStartupLogReporter checks for a living viewer, so being called twice does not open two.
    ResUpdate::InitConfigCommand::LocalConfigRead = engine::Delegate<void()>::Bind<&Starter::TryStartupLogReporter>(this);
}

engine::Camera* Starter::MainCamera() {
    if (engine::Camera* main = engine::Camera::main()) return main;
    // The start-up scene's camera: orthographic, looking at the origin from the front, drawing
    // everything but the UI layer (the UI camera draws that).
    _madeMainCamera = scene().CreateObject("Main Camera");
    _madeMainCamera->SetTag("MainCamera");
    _madeMainCamera->transform().SetPosition({0.0f, 0.0f, -10.0f});
    auto camera = _madeMainCamera->AddComponent<engine::Camera>();
    camera->SetOrthographic(true);
    camera->SetClearFlags(engine::Camera::ClearFlags::SolidColor);
    camera->SetBackgroundColor({0.0f, 0.0f, 0.0f, 1.0f});
    camera->SetCullingMask(~(1 << Framework::UILayerManager::UIRenderLayer));
    camera->SetDepth(-1.0f);
    return camera.Get();
}

void Starter::AdjustResolution() {
    engine::Camera* camera = MainCamera();
    // The real aspect sets the camera size, while the clamped one sets only the preferred area.
    const float aspect = camera->aspect();
    // The bounds come from the configuration, which scripts may change: a lower bound above
    // the upper one wins rather than being undefined.
    const float clamped = std::max(Config::MinAspect, std::min(aspect, Config::MaxAspect));
    const float halfUnit = Config::UnitPerPixel * 0.5f;
    // 1280 design pixels across up to 16:9, 720 from bottom to top on wider screens.
    constexpr float kWideAspect = 1.7777778f;
    // The orthographic size is half the visible height. At 4:3 the height is 1280 / 1.3333 = 960
    // design pixels, so the full design width still fits; at 2:1 it stays at 720 and the view
    // grows sideways. At exactly 16:9 both branches give 720, so there is no jump between them.
    camera->SetOrthographicSize(aspect > kWideAspect ? halfUnit * 720.0f : (1280.0f / aspect) * halfUnit);
    const float size = camera->orthographicSize();
    // The top right corner of the clamped area, turned into screen pixels. This assumes a camera
    // centred on the origin; when the aspect lies within the bounds, the corner is that of the
    // screen itself.
    const engine::Vector3 corner = camera->WorldToScreenPoint({clamped * size, size, 0.0f});
    Framework::ScreenUtil::Width = static_cast<float>(engine::Screen::width());
    Framework::ScreenUtil::Height = static_cast<float>(engine::Screen::height());
    Framework::ScreenUtil::PreferWidth = corner.x;
    Framework::ScreenUtil::PreferHeight = corner.y;
    Framework::ScreenUtil::PreferAspect = clamped;
    if (auto* ui = Framework::UILayerManager::instance.Get()) ui->SetPreferResolution(Config::MinAspect, Config::MaxAspect);
}

void Starter::AddSplashToUILayer() {
    auto* ui = Framework::UILayerManager::instance.Get();
    if (!ui) return;
    Framework::UILayer::Ptr layer = ui->GetLayer(Framework::UILayerName::View);
    _gameObjectSplash = InstanceOf(splash, "first splash");
    if (!_gameObjectSplash) return;
    if (auto image = _gameObjectSplash->Find("Image")) {
        if (engine::RectTransform* rect = image->rectTransform()) {
            // The rect is copied before either resize, so both new sizes derive from the original
            // ratio. With a 1280 x 720 image and a layer 900 high, the width becomes 1280 / 720 *
            // 900 = 1600.
            const engine::Rect r = rect->rect();
            const float height = ui->height();
            // An image of no height has no aspect ratio to keep.
            if (r.height > 0.0f) {
                rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, r.width / r.height * height);
                rect->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, height);
            }
        }
    }
    layer->AddChild(engine::Ref<engine::Transform>(&_gameObjectSplash->transform()), false);
}

void Starter::Start() {
    // The bridge is set up before anything below registers for or requests an answer from the
    // host.
    if (auto* native = Native()) {
        native->InitNotifyBridge();
        native->SetupAudio();
    }
    // Any value but 0 counts as consent given earlier. Otherwise InitSDK waits for OnPrivacyAgree,
    // so neither the SDKs nor the start sequence begin before the user agrees.
    if (engine::Settings::GetInt(PrivacyKey, 0) != 0) InitSDK();
    else ShowPrivacyView();
}

void Starter::OnDestroy() {
    // An app that ends normally after a clean Main has proved its content.
    EndTrial();
    // The scheduler, the log event and the static LocalConfigRead delegate all hold bindings to
    // this object and can outlive it, so each is released before the base class finishes.
    StopOaidWait();
    if (_madeMainCamera.IsAlive()) engine::Scene::Destroy(_madeMainCamera);
    if (_capturingLog) engine::Log::logMessageReceived().Remove(LogHandler(this));
    _capturingLog = false;
    ResUpdate::InitConfigCommand::LocalConfigRead = {};
    MonoSingleton<Starter>::OnDestroy();
}

void Starter::ShowPrivacyView() {
    auto* native = Native();
    if (!native) return;
    // Registered before the request goes out, so that an answer given during the call is not
    // missed.
    native->AddHostListener(Tovik::NativeMessageType::PrivacyAgree, PrivacyCallback(this), this);
    native->SendOpenPrivacy();
}

void Starter::OnPrivacyAgree() {
    // The listener goes first, so a repeated message from the host does not run InitSDK again.
    if (auto* native = Native()) native->RemoveHostListener(Tovik::NativeMessageType::PrivacyAgree, PrivacyCallback(this), this);
    engine::Settings::SetInt(PrivacyKey, 1);
    // Saved before the SDKs start, so the consent is kept even if their initialisation ends the
    // process.
    engine::Settings::Save();
    InitSDK();
}

void Starter::InitSDK() {
    AddSplashToUILayer();
    // The flag keeps a second call from adding the handler twice, which would report each error
    // twice.
    if (!_capturingLog) {
        engine::Log::logMessageReceived().Add(LogHandler(this));
        _capturingLog = true;
    }
    auto* native = Native();
    if (native) native->AddHostListener(Tovik::NativeMessageType::Oaid, OaidCallback(this), this);
    // The listener and the timeout are both in place before the host is called at the end. If the
    // host answers inside that call, OnGetOaid finds a wait it can stop. Without a scheduler there
    // is no timeout, and the start depends on the host's answer alone.
    if (auto* scheduler = Framework::Scheduler::instance.Get()) {
        _waitingForOaid = true;
        _oaidWaitStart = engine::Time::RealtimeSinceStartup();
        scheduler->AddLateFrameListener(1, OaidWaitListener(), 0);
    }
    if (native) native->InitSDK();
}

void Starter::StopOaidWait() {
    // Both the answer and the timeout come through here, as does OnDestroy, so a call with no wait
    // running must do nothing.
    if (!_waitingForOaid) return;
    _waitingForOaid = false;
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveLateFrameListener(OaidWaitListener());
}

void Starter::OnOaidWaitTick(float) {
    // Measured in real time rather than in frames, so a slow or stalled frame does not stretch the
    // limit by its own count.
    if (engine::Time::RealtimeSinceStartup() - _oaidWaitStart < OaidCallbackTimeout) return;
    StopOaidWait();
    // Removing the listener means a late answer can no longer overwrite the identifiers once the
    // sequence has started with empty ones.
    if (auto* native = Native()) native->RemoveHostListener(Tovik::NativeMessageType::Oaid, OaidCallback(this), this);
    Config::Oaid.clear();
    Config::HwTrackId.clear();
    StartAppOnce();
}

void Starter::OnGetOaid(const engine::Value& msg) {
    if (auto* native = Native()) native->RemoveHostListener(Tovik::NativeMessageType::Oaid, OaidCallback(this), this);
    StopOaidWait();
    // A message that is not a string is treated as empty text, and the start goes on without
    // identifiers.
    std::string text = msg.IsString() ? msg.AsString() : std::string();
    std::vector<std::string> pieces;
    std::size_t from = 0;
    // Splits at each '^' and keeps empty pieces: "a^b" gives "a" and "b", "^b" gives "" and "b",
    // and "" gives one empty piece. There is therefore at least one piece, which makes pieces[0]
    // valid below. Pieces after the second are ignored.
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
    // Set before the call, so that anything in the sequence that comes back here finds the start
    // already made.
    _hasStartedApp = true;
    StartApp();
}

void Starter::StartApp() {
    ++_startCount;
    auto macro = std::make_shared<Framework::MacroCommand>();
    Config::IsInAudit = false;
    // The order carries dependencies: the version cache is settled before the catalogues load, and
    // the catalogues are installed before the loading screen needs its template. The Lua state
    // comes last, after any update has changed the content it will run.
    macro->AddComand(std::make_shared<Start::InitLocalVersionCommand>());
    auto catalogues = std::make_shared<ResUpdate::InitResManagerCommand>();
    catalogues->completedEvent.Add(Framework::Command::CompletedHandler::Bind<&Starter::OnCataloguesInstalled>(this));
    // Catalogues and configuration load side by side, and the splash command waits for both.
    // OnCataloguesInstalled hangs on the catalogue command alone, so its prefetches can begin
    // while the configuration is still loading.
    macro->AddParallelCommands({catalogues, std::make_shared<ResUpdate::InitConfigCommand>()});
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
    // A new context per run, so a repeated StartApp does not see the loading screen of the run
    // before it.
    _startContext = std::make_shared<Start::StartContext>();
    _startContext->splash = _gameObjectSplash;
    _startCommand = macro;
    // The handler and the context are in place before Start, since a sequence that completes at
    // once would call OnStartCommandCompleted from inside that call.
    macro->completedEvent.Add(Framework::Command::CompletedHandler::Bind<&Starter::OnStartCommandCompleted>(this));
    macro->Start(engine::Value(_startContext));
}

void Starter::OnCataloguesInstalled(Framework::Command& command) {
    command.completedEvent.Remove(Framework::Command::CompletedHandler::Bind<&Starter::OnCataloguesInstalled>(this));
    ResUpdate::ShowSplashCommand::Prefetch();
    ResUpdate::RemoveUnuseAddonPackageData::Prefetch();
}

void Starter::OnStartCommandCompleted(Framework::Command& command) {
    command.completedEvent.Remove(Framework::Command::CompletedHandler::Bind<&Starter::OnStartCommandCompleted>(this));
    // The loading screen and its resource are copied out of the context because StartMain hands
    // these members to the scripts.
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
    // StartMain is public and may run again, so an error from an earlier run must not remain
    // visible through mainError().
    _mainError.clear();
    // A cache that holds part of two contents (a return from an update that could not finish)
    // runs no script: the next start finishes the return.
    if (!ResUpdate::LaunchGuard::blockedReason().empty()) {
        _mainError = "the return from a failed update could not finish: " + ResUpdate::LaunchGuard::blockedReason();
        return;
    }
    // A start on new content is counted before its Main.lua runs: a start that dies before it
    // has proved good counts as failed.
    _onTrial = ResUpdate::LaunchGuard::BeginTrial();
    try {
        // In store review no loading screen was shown, so Main receives the first splash and 0
        // percent. Otherwise it gets the loading screen and the percentage its bar has reached, or
        // 0 when there is no view.
        if (Config::IsInAudit) {
            lua->StartMain(_gameObjectSplash, resource, 0.0f);
        } else {
            float p = _startContext && _startContext->loadingView ? _startContext->loadingView->GetPercent() : 0.0f;
            lua->StartMain(_gameObjectLoading, resource, p);
        }
    } catch (const std::exception& e) {
        _mainError = e.what();
        // Main ran and raised (what it started goes on), or Main.lua itself failed.
        const char* what = lua->entryState() == Framework::LuaManager::EntryState::MainFailed ? "Main raised an error: "
                                                                                              : "Main.lua could not be run: ";
        // Only a Lua error carries a script traceback; for other exceptions the cast gives null
        // and the trace stays empty. The logged line also reaches CaptureLog and so the host.
        const auto* luaError = dynamic_cast<const engine::script::LuaError*>(&e);
        engine::Log::Exception(what + _mainError, luaError ? luaError->Traceback() : std::string());
    }
    // The entry state decides, not the absence of an exception: a Main.lua that defines no Main
    // raises nothing, yet it counts as a failed start.
    if (_onTrial) EndOfMainOnTrial(lua->entryState() == Framework::LuaManager::EntryState::Started);
}

void Starter::EndOfMainOnTrial(bool started) {
    if (started) {
        // Proved good after LaunchProofSecond seconds on the frame loop's clock, or at a
        // normal end before that (OnDestroy).
        _trialSince = engine::Time::unscaledTime();
        if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->AddFrameListener(1, TrialListener(), 0);
        return;
    }
    // Cleared before the failure is recorded, so a later OnDestroy, which calls EndTrial, cannot
    // mark the failed content as proved.
    _onTrial = false;
    const std::string why = _mainError.empty() ? std::string("Main.lua defines no Main") : _mainError;
    // False means no restart is wanted in this run, and the app stays as the failed Main left it.
    if (!ResUpdate::LaunchGuard::FailTrial(why)) return;
    // The second failed start: the app starts again in this run, and the start returns to
    // the content before the update first. The failed content's state runs nothing more.
    if (auto* lua = Framework::LuaManager::instance.Get()) lua->Clear();
    _restartWanted = true;
}

void Starter::OnTrialTick(float) {
    if (!_onTrial) return;
    // Elapsed time is compared rather than ticks counted, so the length of the trial does not
    // depend on the frame rate.
    if (engine::Time::unscaledTime() - _trialSince < Config::LaunchProofSecond) return;
    EndTrial();
}

void Starter::EndTrial() {
    if (!_onTrial) return;
    // Clearing the flag first makes Prove run once per trial, whether the timer or OnDestroy gets
    // here first.
    _onTrial = false;
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(TrialListener());
    ResUpdate::LaunchGuard::Prove();
}

void Starter::CaptureLog(const std::string& condition, const std::string& stackTrace, engine::LogType logType) {
    if (logType != engine::LogType::Error && logType != engine::LogType::Assert && logType != engine::LogType::Exception)
        return;
    // An error logged while a report is on its way (by the host, or by the bridge itself) is not
    // reported again: one error must not turn into an endless chain of reports.
    if (_reportingError) return;
    if (auto* native = Native()) {
        _reportingError = true;
        try {
            native->ReportError(condition, stackTrace);
        } catch (const std::exception&) {
            // A host that cannot take the report must not turn one error into a loop of them.
        }
        // Reached after a caught exception too. If the flag stayed set, every later error would be
        // dropped without a report.
        _reportingError = false;
    }
}

void Starter::TryStartupLogReporter() {
    // Env is tested before it is read, because it may hold no value yet. The "test" environment
    // opens the viewer whatever the stored setting says.
    const bool open = (Config::Env && *Config::Env == "test") || engine::Settings::GetInt(LogReporterKey, 0) == 1;
    if (open && !_gameObjectLogReporter.IsAlive()) _gameObjectLogReporter = InstanceOf(logReporter, "log viewer");
}

void Starter::ToggleLogReporterOpenState() {
    // Only a stored 1 counts as open, matching TryStartupLogReporter; anything else switches to 1
    // and shows the viewer at once, unless one is already alive.
    if (engine::Settings::GetInt(LogReporterKey, 0) == 1) {
        // An open viewer stays open for the rest of this run.
        engine::Settings::SetInt(LogReporterKey, 0);
        engine::Settings::Save();
    } else {
        engine::Settings::SetInt(LogReporterKey, 1);
        engine::Settings::Save();
        if (!_gameObjectLogReporter.IsAlive()) _gameObjectLogReporter = InstanceOf(logReporter, "log viewer");
    }
}
