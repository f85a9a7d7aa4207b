#include "shell/update/CheckVersionCommand.h"

#include <exception>

#include "engine/log/Log.h"
#include "shell/res/ResManager.h"
#include "shell/start/Config.h"
#include "shell/start/Network.h"
#include "shell/start/StartContext.h"
#include "shell/update/SplashLoadingView.h"

namespace ResUpdate {

using Core::Config;

void CheckVersionCommand::StartCommand() {
    auto context = ContextAs<Start::StartContext>();
    if (context) {
        _localVersion = context->localVersion;
        _appVersion = context->appVersion;
        _loadingView = context->loadingView;
    }
    if (!_appVersion) _appVersion = std::make_shared<Framework::Version>();
    _semaphore = 1;
    std::string base;
    if (Framework::Network::IsInternetReachable()) {
        try {
            base = Config::GetUrl("appVersionFile");
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("no version file URL in the configuration: ") + e.what());
        }
    }
    if (base.empty()) {
        OnLatestVersionLoaded(nullptr);
        return;
    }
    _urlVersion = base + "?" + Framework::Network::LocalTicksText();
    engine::Log::Info("七牛云Version地址：" + _urlVersion);
    std::string url = _urlVersion;
    Framework::ResManager::instance()->Load(
        url, Framework::ResStorageType::Remote,
        Framework::TovikResource::Callback::Bind<&CheckVersionCommand::OnLatestVersionLoaded>(this));
}

void CheckVersionCommand::OnLatestVersionLoaded(const Framework::TovikResource::Ptr& resource) {
    _urlVersion.clear();
    if (resource && !resource->HasError()) {
        std::string text;
        if (const auto& t = resource->GetText()) text = *t;
        else if (const auto& b = resource->GetBytes()) text.assign(b->begin(), b->end());
        engine::Log::Warning(text);
        auto latest = std::make_shared<Framework::Version>();
        try {
            latest->Decode(text);
            _latestVersion = latest;
            if (!_latestVersion->appUrl.empty()) Config::SetAppUrl(_latestVersion->appUrl);
        } catch (const std::exception& e) {
            // Resources are never applied from a file that cannot be read whole.
            engine::Log::Warning(std::string("the server's version file cannot be read: ") + e.what());
        }
    }
    if (!_latestVersion) engine::Log::Warning(LoadFailedWarning);
    CheckVersion();
}

void CheckVersionCommand::CheckVersion() {
    if (--_semaphore > 0) return;
    if (!_latestVersion) {
        _latestVersion = _appVersion;
        if (!_appVersion->appUrl.empty()) Config::SetAppUrl(_appVersion->appUrl);
    }
    bool newerApp = false;
    try {
        newerApp = Framework::Version::CompareVersion(_latestVersion->version, _appVersion->version);
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("the server's version cannot be compared: ") + e.what());
        newerApp = true;
    }
    // Resources published for a newer app are never applied to this one.
    if (newerApp) _latestVersion = _appVersion;
    UpdateConfig();
}

void CheckVersionCommand::UpdateConfig() {
    if (auto context = ContextAs<Start::StartContext>()) context->latestVersion = _latestVersion;
    Config::LatestVersion = _latestVersion->version;
    OnCompleted(Status::Success);
}

}  // namespace ResUpdate
