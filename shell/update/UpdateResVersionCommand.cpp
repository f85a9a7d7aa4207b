#include "shell/update/UpdateResVersionCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <system_error>

#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/core/Config.h"
#include "shell/core/StartContext.h"
#include "shell/update/ArchiveAddress.h"
#include "shell/update/DownloadSizeUtil.h"
#include "shell/update/LaunchGuard.h"
#include "shell/update/ResUpdateConfirmView.h"
#include "shell/update/ResUpdateSelectView.h"

namespace ResUpdate {

namespace {

void RemoveFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

engine::Bytes ReadBytes(const std::string& path) {
    return Framework::FileUtil::ExistsFile(path) ? Framework::FileUtil::ReadAllBytes(path) : engine::Bytes{};
}

bool SameDigest(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string FormatText(std::string text, const std::string& arg0, const std::string& arg1) {
    for (const auto& [key, value] : {std::pair<std::string, const std::string*>{"{0}", &arg0}, {"{1}", &arg1}}) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value->size())) {
            text.replace(at, key.size(), *value);
        }
    }
    return text;
}

std::string UpdateResVersionCommand::StagingPath() { return StagedUpdate::Folder(); }
std::string UpdateResVersionCommand::LocalVersionPath() { return StagedUpdate::LocalVersionPath(); }
void UpdateResVersionCommand::JoinStagingRemovals() { StagedUpdate::JoinRemovals(); }

bool UpdateResVersionCommand::ApplyStaged(Framework::Version& local) { return StagedUpdate::Resume(local); }

std::string UpdateResVersionCommand::CheckArchiveUrl(const std::string& resUrl, const std::string& url) {
    return ArchiveAddress::Check(resUrl, url, ArchiveAddress::Files::Allowed);
}

UpdateResVersionCommand::~UpdateResVersionCommand() {
    RemoveTick();
    _staged.reset();
    if (_request) _request->Abort();
    if (_sink) _sink->Close(false);
}

void UpdateResVersionCommand::StartCommand() {
    _finished = false;
    if (Core::Config::IsInAudit) {
        OnCompleted(Status::Success);
        return;
    }
    auto context = ContextAs<Start::StartContext>();
    if (context) {
        _loadingView = context->loadingView;
        _latestVersion = context->latestVersion;
        _localVersion = context->localVersion;
        _appVersion = context->appVersion;
    }
    _updateUnit = _loadingView ? _loadingView->updateUnit() : nullptr;
    if (!_latestVersion || !_localVersion) {
        engine::Log::Warning("UpdateResVersionCommand: no local or latest version file; nothing to update");
        CompleteResUpdate();
        return;
    }
    // A cache whose return from a failed update could not finish takes no update: the next
    // start finishes the return first.
    if (!LaunchGuard::blockedReason().empty()) {
        engine::Log::Warning("UpdateResVersionCommand: no update while the return from a failed update is unfinished");
        CompleteResUpdate();
        return;
    }
    // An update that a killed start left staged is finished before the lists are compared.
    ApplyStaged(*_localVersion);
    _localResVersionCount = _localVersion->resVersionCount();
    _latestResVersionCount = _latestVersion->resVersionCount();
    engine::Log::Warning("_localVersion.version:" + _localVersion->version + ", _latestVersion.version:" + _latestVersion->version);
    engine::Log::Warning(FormatText("_localResVersionCount:{0}, _latestResVersionCount:{1}", std::to_string(_localResVersionCount),
                                    std::to_string(_latestResVersionCount)));
    if (_localVersion->version != _latestVersion->version || _localResVersionCount >= _latestResVersionCount) {
        CompleteResUpdate();
        return;
    }
    // An update the app returned from after it failed to start is not fetched again until
    // the server lists a newer one; the entries before it are offered as usual (after the
    // return they are missing again, and go on trial of their own).
    if (const LaunchGuard::Refusal refused = LaunchGuard::RefusedEntry(*_latestVersion); refused.index >= 0) {
        _latestResVersionCount = static_cast<std::int32_t>(refused.index);
        // The start that returned from it has said so in its error line.
        if (!LaunchGuard::returnedThisStart()) {
            engine::Log::Warning("UpdateResVersionCommand: the update " + refused.version +
                                 " could not start and was rolled back; it is not fetched again until a newer one is listed");
        }
        if (_localResVersionCount >= _latestResVersionCount) {
            CompleteResUpdate();
            return;
        }
    }
    _resVersionIndex = _localResVersionCount;
    _versionCount = _latestResVersionCount - _localResVersionCount;
    _currentSize = 0.0f;
    _totalSize = static_cast<float>(_latestVersion->SumResSize(_resVersionIndex, _versionCount));
    bool force = false;
    for (std::int32_t i = _resVersionIndex; i < _latestResVersionCount; ++i) force = force || _latestVersion->GetResVersion(i)->forceUpdate;
    if (force) {
        ShowForceUpdateView();
    } else {
        ShowSelectUpdateView();
    }
}

void UpdateResVersionCommand::StopCommand() {
    RemoveTick();
    if (_request) EndDownload(0);
    _staged.reset();
}

void UpdateResVersionCommand::ShowForceUpdateView() {
    const std::string content = FormatText(ForceContent, DownloadSizeUtil::GetSizeFormatString(_totalSize));
    auto self = std::static_pointer_cast<UpdateResVersionCommand>(shared_from_this());
    if (!HeadlessAnswer.empty() || HeadlessAsk) {
        engine::Log::Info(std::string(Title) + ": " + content + " [" + ConfirmName + "]");
        if (HeadlessAnswer.empty()) HeadlessAsk(Title, content, true);  // one button: it only waits
        StartLoadResVersion();
        return;
    }
    std::make_shared<ResUpdateConfirmView>()->Show(
        Title, content, ConfirmName, ResUpdateDialog::Callback::BindWeak<&UpdateResVersionCommand::StartLoadResVersion>(self));
}

void UpdateResVersionCommand::ShowSelectUpdateView() {
    const std::string content = FormatText(SelectContent, DownloadSizeUtil::GetSizeFormatString(_totalSize));
    auto self = std::static_pointer_cast<UpdateResVersionCommand>(shared_from_this());
    if (HeadlessAnswer.empty() && HeadlessAsk) {
        const bool confirmed = HeadlessAsk(Title, content, false);
        engine::Log::Info(std::string(Title) + ": " + content + " [" + ConfirmName + "] [" + CancelName + "] -> " +
                          (confirmed ? "confirm" : "cancel"));
        if (confirmed) StartLoadResVersion();
        else CompleteResUpdate();
        return;
    }
    if (!HeadlessAnswer.empty()) {
        engine::Log::Info(std::string(Title) + ": " + content + " [" + ConfirmName + "] [" + CancelName + "] -> " + HeadlessAnswer);
        if (HeadlessAnswer == "cancel") {
            CompleteResUpdate();
        } else {
            StartLoadResVersion();
        }
        return;
    }
    std::make_shared<ResUpdateSelectView>()->Show(Title, content, ConfirmName, CancelName,
                                                  ResUpdateDialog::Callback::BindWeak<&UpdateResVersionCommand::StartLoadResVersion>(self),
                                                  ResUpdateDialog::Callback::BindWeak<&UpdateResVersionCommand::CompleteResUpdate>(self));
}

void UpdateResVersionCommand::StartLoadResVersion() {
    if (_finished) return;
    if (_updateUnit) {
        _updateUnit->SetActive(true);
        _updateUnit->Reset();
        _updateUnit->SetProgress(0, static_cast<std::int32_t>(_totalSize));
    }
    if (!_tickListener) {
        _tickListener = Framework::Scheduler::Listener::BindWeak<&UpdateResVersionCommand::OnTick>(
            std::static_pointer_cast<UpdateResVersionCommand>(shared_from_this()));
    }
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->AddFrameListener(1, _tickListener);
    _downloadIndex = _resVersionIndex;
    // The first update of a new install (or of a new app version) has no local record yet: it
    // is saved before anything is fetched, so that a start after an interruption finds it and
    // continues this update (its kept download, its staged archive, its begun moves) instead of
    // taking the new-install path, which clears the whole cache.
    if (!Framework::FileUtil::ExistsFile(LocalVersionPath()) &&
        !Framework::FileUtil::SaveFile(LocalVersionPath(), _localVersion->Encode())) {
        _urlResVersion = _latestVersion->resUrl + "/" + _latestVersion->GetResVersion(_downloadIndex)->url;
        SkipRest("the local record " + LocalVersionPath() + " could not be saved: " + Framework::FileUtil::LastSaveError());
        return;
    }
    LoadNextResVersion();
}

void UpdateResVersionCommand::LoadNextResVersion() {
    const auto entry = _latestVersion->GetResVersion(_downloadIndex);
    _urlResVersion = _latestVersion->resUrl + "/" + entry->url;
    const auto files = _latestVersion->readFromLocalFile ? ArchiveAddress::Files::Allowed : ArchiveAddress::Files::Refused;
    if (const std::string refused = ArchiveAddress::Check(_latestVersion->resUrl, entry->url, files); !refused.empty()) {
        SkipRest(refused);
        return;
    }
    if (entry->size <= 0) {
        SkipRest("the entry names no size for its archive (" + std::to_string(entry->size) + ")");
        return;
    }
    if (!Applying()) StagedUpdate::DropStaged();
    _request = std::make_shared<engine::WebRequest>(_urlResVersion);
    // A redirect leads the download as far as the address it replaces: each hop is held to
    // the same rule (and can never lead to a local file).
    _request->SetRedirectCheck(
        [](const std::string& hop) { return ArchiveAddress::CheckTransport(hop, ArchiveAddress::Files::Refused); });
    // No limit on the whole transfer: a large archive over a slow line takes what it takes,
    // and a stalled one ends by the idle limit (OnTick).
    // A download that stopped part way is continued where it stopped, when the server can
    // show that the file is still the one it began (If-Range); otherwise the file comes whole.
    _resumeFrom = 0;
    try {
        const engine::Bytes noteBytes = ReadBytes(StagedUpdate::PartialNotePath());
        const auto note = engine::ParseJson(std::span<const std::uint8_t>(noteBytes.data(), noteBytes.size()));
        std::error_code ec;
        const auto have = std::filesystem::file_size(StagedUpdate::PartialArchivePath(), ec);
        if (note.is_object() && note.value("url", "") == _urlResVersion && SameDigest(note.value("md5", ""), entry->md5) &&
            !note.value("validator", "").empty() && !ec && have > 0 && static_cast<std::int64_t>(have) < entry->size) {
            _resumeFrom = have;
            _request->SetRequestHeader("Range", "bytes=" + std::to_string(have) + "-");
            _request->SetRequestHeader("If-Range", note.value("validator", ""));
        }
    } catch (const std::exception&) {
        _resumeFrom = 0;
    }
    if (_resumeFrom == 0) {
        RemoveFile(StagedUpdate::PartialArchivePath());
        RemoveFile(StagedUpdate::PartialNotePath());
    }
    _sink = std::make_shared<ArchiveDownloadSink>(StagedUpdate::PartialArchivePath(), StagedUpdate::PartialNotePath(), _urlResVersion,
                                                  entry->md5, _resumeFrom, static_cast<std::uint64_t>(entry->size));
    _request->SetDownloadSink(_sink);
    _lastProgressTime = engine::Time::RealtimeSinceStartup();
    _lastProgressBytes = _resumeFrom;
    if (_lastPrintTime == 0.0) {
        // The speeds count what this run fetches, not what an earlier one kept.
        _lastPrintTime = _progressStartTime = _lastProgressTime;
        _lastPrintBytes = _progressStartBytes = _currentSize + _applyingSize + static_cast<float>(_resumeFrom);
    }
    _request->Send();
}

void UpdateResVersionCommand::SkipRest(const std::string& error) {
    engine::Log::Warning(FormatText(FailWarning, Applying() ? _urlApplying : _urlResVersion, error));
    _staged.reset();
    StagedUpdate::Abandon();
    CompleteResUpdate();
}

void UpdateResVersionCommand::EndDownload(long responseCode) {
    auto request = std::move(_request);
    auto sink = std::move(_sink);
    if (request) request->Abort();
    if (!sink) return;
    sink->Close(false);
    // Kept only with the note that lets the next start continue it. A 416 says the kept bytes
    // do not fit the file any more.
    if (sink->spoilt() || responseCode == 416 || !Framework::FileUtil::ExistsFile(StagedUpdate::PartialNotePath())) {
        RemoveFile(StagedUpdate::PartialArchivePath());
        RemoveFile(StagedUpdate::PartialNotePath());
        RemoveFile(StagedUpdate::Folder());  // only when nothing else is left in it
    }
}

void UpdateResVersionCommand::OnResVersionLoaded() {
    _resVersionIndex = _downloadIndex;
    const auto entry = _latestVersion->GetResVersion(_resVersionIndex);
    if (!_request->error().empty()) {
        const std::string error = _request->error();
        EndDownload(_request->responseCode());
        engine::Log::Warning(FormatText(FailWarning, _urlResVersion, error));
        CompleteResUpdate();
        return;
    }
    auto request = std::move(_request);
    auto sink = std::move(_sink);
    request->Dispose();
    // Not flushed to storage here: a staged archive is checked against its digest again
    // before a later start unpacks it, and the unpacked files are flushed before the record.
    if (!sink->Close(false)) {
        SkipRest(sink->failure());
        return;
    }
    if (sink->size() != static_cast<std::uint64_t>(entry->size)) {
        SkipRest("the archive has " + std::to_string(sink->size()) + " bytes, its entry names " + std::to_string(entry->size));
        return;
    }
    const std::string digest = sink->Digest();
    if (!SameDigest(digest, entry->md5)) {
        SkipRest("MD5 " + digest + " != " + entry->md5);
        return;
    }
    // Staged beside the cache and unpacked there; the cache is touched only once that is whole.
    auto staged = std::make_unique<StagedUpdate>(_resVersionIndex, _localVersion->version, entry);
    if (const std::string error = staged->Begin(); !error.empty()) {
        SkipRest(error);
        return;
    }
    _staged = std::move(staged);
    _urlApplying = _urlResVersion;
    _applyingSize = static_cast<float>(entry->DownloadSize());
    // The next archive downloads while this one is unpacked and flushed (into the partial
    // file beside the staged archive); it is checked and staged once this one is recorded.
    if (_downloadIndex + 1 < _latestResVersionCount) {
        ++_downloadIndex;
        LoadNextResVersion();
    }
}

void UpdateResVersionCommand::OnTick(float) {
    if (_finished) return;
    if (_staged) {
        const StagedUpdate::State state = _staged->Poll();
        if (state == StagedUpdate::State::Failed) {
            SkipRest(_staged->error());  // names the entry being applied
            return;
        }
        if (state == StagedUpdate::State::Done) {
            _currentSize += _applyingSize;
            _applyingSize = 0.0f;
            if (!SaveLoadedResVersionToLocal()) {
                CompleteResUpdate();  // the applying note stays: the next start records the entry
                return;
            }
            ++_resVersionIndex;
            if (_resVersionIndex >= _latestResVersionCount) {
                OnAllResVersionUpdate();
            } else if (!_request) {
                _downloadIndex = _resVersionIndex;
                LoadNextResVersion();
            } else if (_request->IsDone()) {
                OnResVersionLoaded();  // the next archive arrived meanwhile: checked and staged at once
            }
            return;
        }
    }
    if (_request) {
        const std::uint64_t received = _sink->size();
        const double now = engine::Time::RealtimeSinceStartup();
        // While the entry before is applied, the idle limit of the next download waits.
        if (received != _lastProgressBytes || Applying()) {
            _lastProgressBytes = received;
            _lastProgressTime = now;
        }
        // A download that starts again from its first byte (the server would not continue the
        // kept part) holds the bar where it was until it passes that point.
        _shownSize = std::max(_shownSize, static_cast<float>(received) + _currentSize + _applyingSize);
        const float shown = _shownSize;
        if (_updateUnit) {
            _updateUnit->SetProgress(static_cast<std::int32_t>(shown), static_cast<std::int32_t>(_totalSize));
        }
        if ((!HeadlessAnswer.empty() || HeadlessAsk) && (_request->IsDone() || now - _lastPrintTime >= 0.5)) {
            PrintProgress(shown, now);
        }
        if (_request->IsDone()) {
            // A download that ended while the entry before is applied waits for its record.
            if (!Applying()) OnResVersionLoaded();
        } else if (now - _lastProgressTime > TimeOutSecond) {
            EndDownload(0);
            engine::Log::Warning(FormatText(FailWarning, _urlResVersion, TimeOutError));
            CompleteResUpdate();
        }
    }
}

bool UpdateResVersionCommand::SaveLoadedResVersionToLocal() {
    // Appended to the local list and saved; what the apply left is removed, the partial file
    // of the next download stays.
    const bool recorded = _staged->Record(*_localVersion);
    _staged.reset();
    return recorded;
}

void UpdateResVersionCommand::OnAllResVersionUpdate() {
    RemoveTick();
    // The server's file replaces the local one whole (its urls and flags included); its
    // entries are exactly those now applied (up to a refused one, which is left out).
    Framework::Version applied = *_latestVersion;
    if (applied.resVersionCount() > _latestResVersionCount) applied.listResVersion.resize(static_cast<std::size_t>(_latestResVersionCount));
    if (!Framework::FileUtil::SaveFile(LocalVersionPath(), applied.Encode())) {
        engine::Log::Warning("UpdateResVersionCommand: " + LocalVersionPath() + " could not be saved: " +
                             Framework::FileUtil::LastSaveError());
    }
    if (!applied.listResVersion.empty()) Core::Config::ResVersion = applied.listResVersion.back()->version;
    _shownSize = std::max(_shownSize, _totalSize);  // every entry applied: the bar ends full
    CompleteResUpdate();
}

void UpdateResVersionCommand::CompleteResUpdate() {
    if (_finished) return;
    _finished = true;
    RemoveTick();
    if (_request) EndDownload(0);
    StagedUpdate::JoinRemovals();
    // A bar that was drawn is ended, also when the update stopped part way.
    if (_printedProgress && !_printedEnd) PrintProgress(_shownSize, engine::Time::RealtimeSinceStartup(), true);
    if (_loadingView) _loadingView->SetVersion(Core::Config::AppVersion, Core::Config::ResVersion);
    if (_updateUnit) _updateUnit->SetActive(false);
    OnCompleted(Status::Success);
}

void UpdateResVersionCommand::PrintProgress(float current, double now, bool end) {
    if (_printedEnd) return;
    end = end || current >= _totalSize;
    // Nothing new: the bar stays as it is (a finished download waits for its unpacking).
    if (!end && _printedProgress && current == _lastPrintBytes) return;
    const float total = std::max(_totalSize, 1.0f);
    const float fraction = std::clamp(current / total, 0.0f, 1.0f);
    constexpr int Width = 20;
    const int filled = static_cast<int>(fraction * Width);
    std::string bar = "[" + std::string(filled, '#') + std::string(Width - filled, '-') + "] " + PercentText(fraction) + " " +
                      DownloadSizeUtil::GetSizeFormatString(current) + "/" + DownloadSizeUtil::GetSizeFormatString(_totalSize);
    if (end) {
        const double elapsed = now - _progressStartTime;
        const float fetched = std::max(current - _progressStartBytes, 0.0f);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", std::max(elapsed, 0.0));
        bar += ", " + (elapsed > 0 ? DownloadSizeUtil::GetSpeedFormatString(static_cast<float>(fetched / elapsed)) + " on average"
                                   : std::string("at once")) +
               " (" + seconds + ")";
        if (current < _totalSize) bar += ", stopped";
    } else {
        const double elapsed = now - _lastPrintTime;
        const float speed = elapsed > 0 ? static_cast<float>(std::max(current - _lastPrintBytes, 0.0f) / elapsed) : 0.0f;
        bar += " " + DownloadSizeUtil::GetSpeedFormatString(speed);
    }
    if (HeadlessProgress) HeadlessProgress(bar, end);
    else engine::Log::Info(bar);
    _lastPrintTime = now;
    _lastPrintBytes = current;
    _printedProgress = true;
    _printedEnd = end;
}

void UpdateResVersionCommand::RemoveTick() {
    if (!_tickListener) return;
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(_tickListener);
}

}  // namespace ResUpdate
