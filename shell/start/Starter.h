#pragma once
// The start-up component: attaches the manager components to its own scene object, obtains
// the user's privacy consent once per installation, asks the host to initialise its SDKs and
// waits at most OaidCallbackTimeout seconds of real time for the advertising identifiers, then
// runs the start sequence once and hands the loading screen over to the scripts' Main. Error,
// assert and exception log lines go to the host from then on.
//
// At creation it also fits the scene's main camera to the screen (AdjustResolution; a main
// camera is made when the scene has none) and may open the in-app log viewer. The first splash
// (splash) and the log viewer (logReporter) are object templates of the start-up scene; they
// default to the built-in ones (DefaultSplash, Start::LogReporterView::DefaultTemplate) and can
// be replaced before the component starts (the viewer: before it is created).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Value.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/log/Log.h"
#include "engine/ui/Camera.h"
#include "shell/core/FrameCounter.h"
#include "shell/core/MonoSingleton.h"
#include "shell/core/Command.h"
#include "shell/core/MacroCommand.h"
#include "shell/core/StartContext.h"

class Starter : public Framework::MonoSingleton<Starter> {
public:
    static constexpr const char* FullTypeName = "Starter";
    static constexpr float OaidCallbackTimeout = 10.0f;
    static constexpr const char* PrivacyKey = "IsAgreePrivacy";
    static constexpr const char* LogReporterKey = "Open_Log_Reporter";
    // The first splash screen and the in-app log viewer.
    std::shared_ptr<engine::ObjectTemplate> splash = DefaultSplash();
    std::shared_ptr<engine::ObjectTemplate> logReporter = DefaultLogReporter();

    // The built-in first splash: a white screen with a 1280 x 720 child "Image" in its middle.
    static std::shared_ptr<engine::ObjectTemplate> DefaultSplash();
    static std::shared_ptr<engine::ObjectTemplate> DefaultLogReporter();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShowPrivacyView();
    void OnPrivacyAgree();
    void InitSDK();
    void OnGetOaid(const engine::Value& msg);
    void StartAppOnce();
    // Builds and starts the start sequence; no guard (scripts may call it again).
    void StartApp();
    void OnStartCommandCompleted(Framework::Command& command);
    void StartMain();
    // Puts an instance of splash on the View layer, its child "Image" at the layer's height.
    void AddSplashToUILayer();
    // Fits the main camera's orthographic size to the screen and the design resolution, fills
    // ScreenUtil and fits the UI canvas.
    void AdjustResolution();
    void CaptureLog(const std::string& condition, const std::string& stackTrace, engine::LogType logType);
    void TryStartupLogReporter();
    void ToggleLogReporterOpenState();

    const std::shared_ptr<Start::StartContext>& startContext() const { return _startContext; }
    const std::shared_ptr<Framework::MacroCommand>& startCommand() const { return _startCommand; }
    bool hasStartedApp() const { return _hasStartedApp; }
    bool isWaitingForOaid() const { return _waitingForOaid; }
    engine::Ref<engine::SceneObject> splashInstance() const { return _gameObjectSplash; }
    engine::Ref<engine::SceneObject> logReporterInstance() const { return _gameObjectLogReporter; }
    // Times StartApp has run.
    std::int32_t startCount() const { return _startCount; }
    // The error StartMain caught from the entry script (empty when Main ran cleanly).
    const std::string& mainError() const { return _mainError; }
    // The second start on a new update failed: the app is to start again (a new start-up
    // object), which returns to the content before the update first.
    bool restartWanted() const { return _restartWanted; }
    // Main runs new content that has not proved good yet (ResUpdate::LaunchGuard).
    bool onTrial() const { return _onTrial; }

private:
    void OnOaidWaitTick(float deltaTime);
    Framework::FrameCounter::Listener OaidWaitListener() {
        return Framework::FrameCounter::Listener::Bind<&Starter::OnOaidWaitTick>(this);
    }
    void StopOaidWait();
    // After Main on content on trial: started tells whether Main returned cleanly.
    void EndOfMainOnTrial(bool started);
    void OnTrialTick(float deltaTime);
    Framework::FrameCounter::Listener TrialListener() { return Framework::FrameCounter::Listener::Bind<&Starter::OnTrialTick>(this); }
    // The content on trial proved good.
    void EndTrial();
    // The catalogues are installed (and the version cache set up): the loads of the later
    // steps that need nothing else start now, side by side with the rest of the sequence.
    void OnCataloguesInstalled(Framework::Command& command);
    // The scene's main camera; the start-up scene's own one is made when there is none.
    engine::Camera* MainCamera();

    engine::Ref<engine::SceneObject> _gameObjectSplash;
    engine::Ref<engine::SceneObject> _gameObjectLogReporter;
    engine::Ref<engine::SceneObject> _madeMainCamera;  // the camera MainCamera made, if it did
    std::shared_ptr<Framework::TovikResource> _resourceLoading;
    engine::Ref<engine::SceneObject> _gameObjectLoading;
    bool _waitingForOaid = false;
    double _oaidWaitStart = 0.0;
    bool _hasStartedApp = false;
    bool _capturingLog = false;
    bool _reportingError = false;
    std::int32_t _startCount = 0;
    std::string _mainError;
    bool _onTrial = false;
    bool _restartWanted = false;
    float _trialSince = 0.0f;
    std::shared_ptr<Start::StartContext> _startContext;
    std::shared_ptr<Framework::MacroCommand> _startCommand;
};
