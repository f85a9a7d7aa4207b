#pragma once
// The start-up component: attaches the manager components to its own scene object, obtains
// the user's privacy consent once per installation, asks the host to initialise its SDKs and
// waits at most OaidCallbackTimeout seconds of real time for the advertising identifiers, then
// runs the start sequence once and hands the loading screen over to the scripts' Main. Error,
// assert and exception log lines go to the host from then on.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Value.h"
#include "engine/log/Log.h"
#include "shell/core/FrameCounter.h"
#include "shell/core/MonoSingleton.h"
#include "shell/start/Command.h"
#include "shell/start/MacroCommand.h"
#include "shell/start/StartContext.h"

class Starter : public Framework::MonoSingleton<Starter> {
public:
    static constexpr const char* FullTypeName = "Starter";
    static constexpr float OaidCallbackTimeout = 10.0f;
    static constexpr const char* PrivacyKey = "IsAgreePrivacy";
    static constexpr const char* LogReporterKey = "Open_Log_Reporter";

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
    void CaptureLog(const std::string& condition, const std::string& stackTrace, engine::LogType logType);
    void TryStartupLogReporter();
    void ToggleLogReporterOpenState();

    const std::shared_ptr<Start::StartContext>& startContext() const { return _startContext; }
    const std::shared_ptr<Framework::MacroCommand>& startCommand() const { return _startCommand; }
    bool hasStartedApp() const { return _hasStartedApp; }
    bool isWaitingForOaid() const { return _waitingForOaid; }
    // Times StartApp has run.
    std::int32_t startCount() const { return _startCount; }
    // The error StartMain caught from the entry script (empty when Main ran cleanly).
    const std::string& mainError() const { return _mainError; }

private:
    void OnOaidWaitTick(float deltaTime);
    Framework::FrameCounter::Listener OaidWaitListener() {
        return Framework::FrameCounter::Listener::Bind<&Starter::OnOaidWaitTick>(this);
    }
    void StopOaidWait();

    engine::Ref<engine::SceneObject> _gameObjectSplash;
    std::shared_ptr<Framework::TovikResource> _resourceLoading;
    engine::Ref<engine::SceneObject> _gameObjectLoading;
    bool _waitingForOaid = false;
    double _oaidWaitStart = 0.0;
    bool _hasStartedApp = false;
    bool _capturingLog = false;
    std::int32_t _startCount = 0;
    std::string _mainError;
    std::shared_ptr<Start::StartContext> _startContext;
    std::shared_ptr<Framework::MacroCommand> _startCommand;
};
