#include "shell/update/CheckVersionCommand.h"

#include <exception>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "shell/res/FileUtil.h"
#include "shell/res/ResManager.h"
#include "shell/core/Config.h"
#include "shell/core/Network.h"
#include "shell/core/StartContext.h"
#include "shell/update/SplashLoadingView.h"

namespace ResUpdate {

using Core::Config;
using Framework::VersionSignature;

namespace {

// The exact bytes a load delivered.
std::string ContentOf(const Framework::TovikResource& resource) {
    if (const auto& t = resource.GetText()) return *t;
    if (const auto& b = resource.GetBytes()) return std::string(b->begin(), b->end());
    return {};
}

// A file of the app package as a path: the package location may be written as a "file:" URL.
std::string PackagePath(const std::string& url) {
    if (url.rfind("file://", 0) == 0) return url.substr(7);
    if (url.rfind("file:", 0) == 0) return url.substr(5);
    return url;
}

}  // namespace

void CheckVersionCommand::StartCommand() {
    auto context = ContextAs<Start::StartContext>();
    if (context) {
        _localVersion = context->localVersion;
        _appVersion = context->appVersion;
        _loadingView = context->loadingView;
    }
    if (!_appVersion) _appVersion = std::make_shared<Framework::Version>();
    _semaphore = 1;
    ReadPublicKey();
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
    const std::string ticks = Framework::Network::LocalTicksText();
    _urlVersion = base + "?" + ticks;
    _urlSignature = base + VersionSignature::SignatureSuffix + "?" + ticks;
    engine::Log::Info("七牛云Version地址：" + _urlVersion);
    std::string url = _urlVersion;
    Framework::ResManager::instance()->Load(
        url, Framework::ResStorageType::Remote,
        Framework::TovikResource::Callback::Bind<&CheckVersionCommand::OnLatestVersionLoaded>(this));
}

void CheckVersionCommand::ReadPublicKey() {
    _publicKey.reset();
    _keyError.clear();
    const std::string path = PackagePath(Framework::FileUtil::GetAppFileUrl(VersionSignature::PublicKeyFile));
    if (!Framework::FileUtil::ExistsFile(path)) return;
    try {
        const engine::Bytes bytes = Framework::FileUtil::ReadAllBytes(path);
        _publicKey = VersionSignature::DecodePublicKey(std::string(bytes.begin(), bytes.end()));
    } catch (const std::exception& e) {
        _keyError = std::string("the app package's ") + VersionSignature::PublicKeyFile + " cannot be used: " + e.what();
    }
}

void CheckVersionCommand::OnLatestVersionLoaded(const Framework::TovikResource::Ptr& resource) {
    _urlVersion.clear();
    if (!resource || resource->HasError()) {
        engine::Log::Warning(LoadFailedWarning);
        CheckVersion();
        return;
    }
    std::string text = ContentOf(*resource);
    engine::Log::Warning(text);
    if (!_publicKey && _keyError.empty()) {
        engine::Log::Warning(UnsignedWarning);
        TakeServerFile(text);
        return;
    }
    if (!_keyError.empty()) {
        Refuse(_keyError);
        return;
    }
    // The signature is fetched before anything of the file is used.
    _serverText = std::move(text);
    std::string url = _urlSignature;
    Framework::ResManager::instance()->Load(
        url, Framework::ResStorageType::Remote,
        Framework::TovikResource::Callback::Bind<&CheckVersionCommand::OnSignatureLoaded>(this));
}

void CheckVersionCommand::OnSignatureLoaded(const Framework::TovikResource::Ptr& resource) {
    const std::string url = _urlSignature;
    _urlSignature.clear();
    const std::string text = std::move(_serverText);
    _serverText.clear();
    if (!resource || resource->HasError()) {
        Refuse("its signature " + url + " could not be fetched (" + (resource && resource->error ? *resource->error : "no answer") + ")");
        return;
    }
    VersionSignature::Signature signature{};
    try {
        signature = VersionSignature::DecodeSignature(ContentOf(*resource));
    } catch (const std::exception& e) {
        Refuse(std::string("its signature cannot be read: ") + e.what());
        return;
    }
    if (!VersionSignature::Verify(text, signature, *_publicKey)) {
        Refuse("its signature does not match the file and the app's public key (the file was changed or signed with another key)");
        return;
    }
    TakeServerFile(text);
}

void CheckVersionCommand::TakeServerFile(const std::string& text) {
    auto latest = std::make_shared<Framework::Version>();
    try {
        latest->Decode(text);
    } catch (const std::exception& e) {
        // Resources are never applied from a file that cannot be read whole.
        engine::Log::Warning(std::string("the server's version file cannot be read: ") + e.what());
        engine::Log::Warning(LoadFailedWarning);
        CheckVersion();
        return;
    }
    if (_publicKey && _localVersion) {
        if (std::string replay = VersionSignature::CheckReplay(*latest, *_localVersion); !replay.empty()) {
            Refuse(replay);
            return;
        }
    }
    _latestVersion = latest;
    if (!_latestVersion->appUrl.empty()) Config::SetAppUrl(_latestVersion->appUrl);
    CheckVersion();
}

void CheckVersionCommand::Refuse(const std::string& reason) {
    engine::Log::Warning(RefusedWarning + reason);
    _latestVersion.reset();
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
