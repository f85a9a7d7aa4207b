#include "shell/update/CheckVersionCommand.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <set>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "engine/log/Log.h"
#include "shell/res/FileUtil.h"
#include "shell/res/ResManager.h"
#include "shell/core/Config.h"
#include "shell/core/Network.h"
#include "shell/core/StartContext.h"
#include "shell/update/ArchiveAddress.h"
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

// The numeric parts of a resource version ("1.2.0.3"), all of them; none when a part is not a
// decimal number.
std::vector<std::int64_t> NumericParts(std::string_view version) {
    std::vector<std::int64_t> parts;
    for (std::size_t from = 0; from <= version.size();) {
        const std::size_t dot = std::min(version.find('.', from), version.size());
        const std::string_view part = version.substr(from, dot - from);
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || n < 0) return {};
        parts.push_back(n);
        from = dot + 1;
    }
    return parts;
}

// Whether resource version later may follow earlier in a list: it is higher, part by part over
// all of its parts. Versions that do not read as numbers are matched by position only.
bool Follows(std::string_view later, std::string_view earlier) {
    const auto a = NumericParts(later), b = NumericParts(earlier);
    if (a.empty() || b.empty()) return true;
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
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
    _versionFromLocalFile = ArchiveAddress::IsLocalFile(base);
    // The time in the query keeps caches from answering; a local file has none, and a query
    // would only become part of its path.
    const std::string query = _versionFromLocalFile ? std::string() : "?" + Framework::Network::LocalTicksText();
    _urlVersion = base + query;
    _urlSignature = base + VersionSignature::SignatureSuffix + query;
    engine::Log::Info("七牛云Version地址：" + _urlVersion);
    LoadLimited(_urlVersion, MaxVersionFileBytes, Framework::TovikResource::Callback::Bind<&CheckVersionCommand::OnLatestVersionLoaded>(this));
}

void CheckVersionCommand::LoadLimited(const std::string& url, std::uint64_t maxBytes, const Framework::TovikResource::Callback& done) {
    // The handle carries the limit into its load; the address is new at every start (its query
    // holds the time), so no earlier load shares it.
    auto handle = Framework::TovikResource::Get(url, Framework::ResStorageType::Remote, Framework::ResLoadType::Asynchronize, false);
    handle->maxBytes = maxBytes;
    const std::string address = url;
    Framework::ResManager::instance()->Load(address, Framework::ResStorageType::Remote, done);
}

// Leaves one of three states for OnLatestVersionLoaded: no key file, with both members empty; a
// usable key in _publicKey; or a reason in _keyError when the file exists but cannot be read or
// decoded.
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
    engine::Log::Warning(engine::Excerpt(text));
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
    LoadLimited(_urlSignature, MaxSignatureBytes, Framework::TovikResource::Callback::Bind<&CheckVersionCommand::OnSignatureLoaded>(this));
}

void CheckVersionCommand::OnSignatureLoaded(const Framework::TovikResource::Ptr& resource) {
    // The URL and text are moved into locals and the members cleared first, so no exit leaves
    // stale state behind; the URL is still needed for the message.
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
    // The check covers the text exactly as downloaded, before decoding. _publicKey is set here,
    // because the signature is requested only when a key was read.
    if (!VersionSignature::Verify(text, signature, *_publicKey)) {
        Refuse("its signature does not match the file and the app's public key (the file was changed or signed with another key)");
        return;
    }
    TakeServerFile(text);
}

void CheckVersionCommand::TakeServerFile(const std::string& text) {
    auto latest = std::make_shared<Framework::Version>();
    latest->readFromLocalFile = _versionFromLocalFile;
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
    if (std::string refused = CheckServerFile(*latest, _localVersion.get()); !refused.empty()) {
        Refuse(refused);
        return;
    }
    _latestVersion = latest;
    if (!_latestVersion->appUrl.empty()) Config::SetAppUrl(_latestVersion->appUrl);
    CheckVersion();
}

std::string CheckVersionCommand::CheckServerFile(const Framework::Version& server, const Framework::Version* local) {
    std::set<std::string> seen;
    const std::string* previous = nullptr;
    for (const auto& entry : server.listResVersion) {
        const std::string& version = entry->version;
        if (!seen.insert(version).second) return "it lists the resource version " + engine::Excerpt(version, 64) + " twice";
        if (previous) {
            if (!Follows(version, *previous)) {
                return "it lists the resource version " + engine::Excerpt(version, 64) + " after " + engine::Excerpt(*previous, 64) +
                       " (out of order)";
            }
        }
        previous = &version;
        if (entry->size <= 0) {
            return "its resource version " + engine::Excerpt(version, 64) + " names no size for its archive (" +
                   std::to_string(entry->size) + ")";
        }
    }
    // The archives the update would fetch are held to the transport rule now, before any
    // dialog offers them.
    if (!local || local->version != server.version) return {};
    const auto files = server.readFromLocalFile ? ArchiveAddress::Files::Allowed : ArchiveAddress::Files::Refused;
    for (std::int32_t i = local->resVersionCount(); i < server.resVersionCount(); ++i) {
        const auto& entry = server.listResVersion[static_cast<std::size_t>(i)];
        if (std::string refused = ArchiveAddress::Check(server.resUrl, entry->url, files); !refused.empty()) {
            return "the archive of its resource version " + engine::Excerpt(entry->version, 64) + " cannot be fetched: " +
                   engine::Excerpt(refused);
        }
    }
    return {};
}

void CheckVersionCommand::Refuse(const std::string& reason) {
    engine::Log::Warning(RefusedWarning + reason);
    // An empty _latestVersion is what makes CheckVersion choose the app's version.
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
        // A version that cannot be compared is treated as one for a newer app, so its resources
        // are not applied.
        newerApp = true;
    }
    // Resources published for a newer app are never applied to this one.
    if (newerApp) _latestVersion = _appVersion;
    UpdateConfig();
}

// The result is stored before OnCompleted, so whatever runs on completion finds it. The status is
// Success even after a fallback, because a usable version is always set by then.
void CheckVersionCommand::UpdateConfig() {
    if (auto context = ContextAs<Start::StartContext>()) context->latestVersion = _latestVersion;
    Config::LatestVersion = _latestVersion->version;
    OnCompleted(Status::Success);
}

}  // namespace ResUpdate
