#include "shell/update/UpdateResVersionCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Lockstep.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/core/Config.h"
#include "shell/core/StartContext.h"
#include "shell/update/ArchiveAddress.h"
#include "shell/update/DownloadSizeUtil.h"
#include "shell/update/ResUpdateConfirmView.h"
#include "shell/update/ResUpdateSelectView.h"

namespace ResUpdate {

namespace {

constexpr const char* StagedArchive = "archive.qba";
constexpr const char* StagedNote = "entry.json";
constexpr const char* PartialArchive = "partial.qba";
constexpr const char* PartialNote = "partial.json";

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

// Flushes everything written below folder (the unpacked files) to storage.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

constexpr const char* RemovedStagingPrefix = ".staging-old-";

// Deletes folders on worker threads of their own: freeing the blocks of an archive of tens of
// megabytes takes tens of milliseconds that the frame cannot spare. A worker shares nothing;
// the update joins them when it finishes, and the process at its exit at the latest.
// Used from the main thread only.
class FolderRemovals {
public:
    ~FolderRemovals() { JoinAll(); }
    void Remove(const std::string& folder) {
        // A folder whose deletion is under way already (a second sweep of the same start) is
        // left to the worker deleting it.
        if (std::find(_folders.begin(), _folders.end(), folder) != _folders.end()) return;
        try {
            _workers.emplace_back([folder] {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            });
            _folders.push_back(folder);
        } catch (const std::system_error&) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
    void JoinAll() {
        for (auto& worker : _workers) worker.join();
        _workers.clear();
        _folders.clear();
    }

private:
    std::vector<std::thread> _workers;
    std::vector<std::string> _folders;  // what the workers delete
};

FolderRemovals& Removals() {
    static FolderRemovals removals;
    return removals;
}

void RemoveInBackground(const std::string& folder) { Removals().Remove(folder); }

// Clears the staging folder. It is renamed out of the way at once (a name the next download
// never uses) and deleted in the background; what a killed run leaves of such a folder is
// deleted by the next start (SweepRemovedStaging).
void RemoveStaging() {
    const std::string folder = UpdateResVersionCommand::StagingPath();
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return;
    static std::atomic<unsigned> counter{0};
    const std::string removed = Framework::FileConfig::LocalPath + "/" + RemovedStagingPrefix + std::to_string(::getpid()) + "-" +
                                std::to_string(counter.fetch_add(1));
    std::filesystem::rename(folder, removed, ec);
    if (ec) {
        std::filesystem::remove_all(folder, ec);
        return;
    }
    RemoveInBackground(removed);
}

void SweepRemovedStaging() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Framework::FileConfig::LocalPath, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(RemovedStagingPrefix, 0) == 0) RemoveInBackground(it->path().string());
    }
}

constexpr const char* StagedTree = "tree";
constexpr const char* ApplyingNote = "applying.json";

std::string TreePath() { return UpdateResVersionCommand::StagingPath() + "/" + StagedTree; }
std::string ApplyingNotePath() { return UpdateResVersionCommand::StagingPath() + "/" + ApplyingNote; }

void RemoveTree() {
    std::error_code ec;
    std::filesystem::remove_all(TreePath(), ec);
}

// The files below tree (paths relative to it), in byte order.
std::vector<std::string> TreeFiles(const std::string& tree) {
    std::vector<std::string> files;
    if (!std::filesystem::exists(tree)) return files;  // an archive without files
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree)) {
        if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), tree).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Why the files cannot be moved below cache as they are (a symbolic link or a file where a
// folder is needed, a folder where a file goes); empty when they can.
std::string CheckTargets(const std::string& cache, const std::vector<std::string>& files) {
    for (const auto& rel : files) {
        std::string path = cache;
        std::size_t from = 0;
        while (from <= rel.size()) {
            const std::size_t end = std::min(rel.find('/', from), rel.size());
            path += "/" + rel.substr(from, end - from);
            const bool last = end == rel.size();
            struct stat st{};
            if (::lstat(path.c_str(), &st) != 0) {
                if (errno == ENOENT) break;
                return path + ": " + std::strerror(errno);
            }
            if (!last && !S_ISDIR(st.st_mode)) return path + " is in the way of /" + rel;
            if (last && S_ISDIR(st.st_mode)) return path + " is a folder where /" + rel + " goes";
            from = end + 1;
        }
    }
    return {};
}

// Moves the files of tree into cache by rename, each replacing the file there. A file no
// longer in tree was moved already and is skipped, so that a run killed half way is finished
// by running this again. Empty when every file is in place, else why not.
std::string MoveTree(const std::string& tree, const std::string& cache, const std::vector<std::string>& files) {
    for (const auto& rel : files) {
        const std::string from = tree + "/" + rel;
        const std::string to = cache + "/" + rel;
        struct stat st{};
        if (::lstat(from.c_str(), &st) != 0) continue;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
        if (Framework::FileUtil::Calls().rename(from.c_str(), to.c_str()) != 0) {
            return "/" + rel + " could not be moved into " + cache + ": " + std::strerror(errno);
        }
    }
    return {};
}

// Puts an unpacked, flushed tree in place of the cache's files: the list of its files goes
// with note (index, appVersion, entry) into the durable "applying" note, then each file is
// moved into the cache and the cache is flushed again. begun tells whether the note was
// saved: until then the cache is untouched; from then on only finishing the moves (the next
// start's RollForward) leaves it whole.
struct CommitResult {
    std::string error;
    bool begun = false;
};
CommitResult CommitTree(engine::Json note) {
    const std::string tree = TreePath();
    const std::string cache = Framework::FileConfig::LocalPath;
    CommitResult result;
    std::vector<std::string> files;
    try {
        files = TreeFiles(tree);
    } catch (const std::exception& e) {
        result.error = std::string("the unpacked files could not be listed: ") + e.what();
        return result;
    }
    if (result.error = CheckTargets(cache, files); !result.error.empty()) return result;
    note["files"] = files;
    if (!Framework::FileUtil::SaveFile(ApplyingNotePath(), engine::JsonText(note))) {
        result.error = "the note " + ApplyingNotePath() + " could not be saved";
        return result;
    }
    result.begun = true;
    if (result.error = MoveTree(tree, cache, files); !result.error.empty()) return result;
    if (!SyncFolder(cache)) result.error = "the cache could not be flushed to storage";
    return result;
}

// Removes what applying an entry left in the staging folder; a partial download stays.
void ClearApplied() {
    const std::string folder = UpdateResVersionCommand::StagingPath();
    RemoveTree();
    RemoveFile(folder + "/" + StagedArchive);
    RemoveFile(folder + "/" + StagedNote);
    RemoveFile(ApplyingNotePath());
    RemoveFile(folder);  // only when nothing else is left in it
}

// Records entry as applied: appended to local and saved durably. False when the save fails
// (the entry is then taken back out of local).
bool Record(Framework::Version& local, const std::shared_ptr<Framework::ResVersion>& entry) {
    local.AddResVersion(entry);
    if (!Framework::FileUtil::SaveFile(UpdateResVersionCommand::LocalVersionPath(), local.Encode())) {
        local.listResVersion.pop_back();
        engine::Log::Warning("UpdateResVersionCommand: " + UpdateResVersionCommand::LocalVersionPath() +
                             " could not be saved; the update stops here");
        return false;
    }
    Core::Config::ResVersion = local.listResVersion.back()->version;
    return true;
}

// Finishes the moves of an entry whose "applying" note a killed run left, and records the
// entry when it follows local. True when it was recorded here.
bool RollForward(Framework::Version& local) {
    std::shared_ptr<Framework::ResVersion> entry;
    std::int64_t index = -1;
    std::string appVersion;
    std::vector<std::string> files;
    try {
        const engine::Bytes bytes = ReadBytes(ApplyingNotePath());
        const auto note = engine::ParseJson(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        index = note.at("index").get<std::int64_t>();
        appVersion = note.at("appVersion").get<std::string>();
        entry = std::make_shared<Framework::ResVersion>(Framework::ResVersion::FromJson(note.at("entry")));
        files = note.at("files").get<std::vector<std::string>>();
    } catch (const std::exception& e) {
        // The note is saved atomically before the first move: one that cannot be read was
        // never begun.
        engine::Log::Warning(std::string("UpdateResVersionCommand: an unreadable applying note is dropped: ") + e.what());
        ClearApplied();
        return false;
    }
    engine::Log::Warning("UpdateResVersionCommand: finishing the interrupted update " + entry->version);
    if (const std::string error = MoveTree(TreePath(), Framework::FileConfig::LocalPath, files); !error.empty()) {
        engine::Log::Warning("UpdateResVersionCommand: the update " + entry->version + " could not be finished: " + error);
        return false;
    }
    if (!SyncFolder(Framework::FileConfig::LocalPath)) return false;
    bool recorded = false;
    if (index == local.resVersionCount() && appVersion == local.version) {
        if (!Record(local, entry)) return false;  // the note stays: the next start records it
        recorded = true;
    }
    ClearApplied();
    return recorded;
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

std::string UpdateResVersionCommand::StagingPath() { return Framework::FileConfig::LocalPath + "/.staging"; }
std::string UpdateResVersionCommand::LocalVersionPath() { return Framework::FileConfig::LocalPath + "/version.txt"; }
void UpdateResVersionCommand::JoinStagingRemovals() { Removals().JoinAll(); }

bool UpdateResVersionCommand::ApplyStaged(Framework::Version& local) {
    SweepRemovedStaging();
    const std::string folder = StagingPath();
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return false;
    // Moves that were begun are finished before anything reads the cache; a tree without
    // its note was still being unpacked or checked, and is unpacked again below.
    if (Framework::FileUtil::ExistsFile(ApplyingNotePath())) return RollForward(local);
    RemoveTree();
    const std::string archive = folder + "/" + StagedArchive;
    const std::string notePath = folder + "/" + StagedNote;
    std::shared_ptr<Framework::ResVersion> entry;
    std::int64_t index = -1;
    std::string appVersion;
    try {
        const engine::Bytes bytes =
            Framework::FileUtil::ExistsFile(notePath) ? Framework::FileUtil::ReadAllBytes(notePath) : engine::Bytes{};
        const auto note = engine::ParseJson(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        if (note.is_object()) {
            index = note.at("index").get<std::int64_t>();
            appVersion = note.at("appVersion").get<std::string>();
            entry = std::make_shared<Framework::ResVersion>(Framework::ResVersion::FromJson(note.at("entry")));
        }
    } catch (const std::exception&) {
        entry.reset();
    }
    // Only the entry right after the last recorded one, for the same app version, and only
    // when the archive is still the verified one.
    if (!entry || index != local.resVersionCount() || appVersion != local.version || !Framework::FileUtil::ExistsFile(archive) ||
        !SameDigest(Framework::MD5Util::HashFile(archive), entry->md5)) {
        // A partial download beside it stays for the download to continue.
        RemoveFile(archive);
        RemoveFile(notePath);
        RemoveFile(folder);  // only when nothing else is left in it
        return false;
    }
    engine::Log::Warning("UpdateResVersionCommand: finishing the interrupted update " + entry->version);
    Framework::DirectoryUnzipper unzipper(Framework::DirectoryUnzipper::ArchiveFile{archive}, TreePath());
    unzipper.Start();
    while (!unzipper.isDone.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string error = unzipper.GetError();
    if (error.empty()) {
        RemoveFile(archive);  // before the flush, so that its pages need never reach storage
        if (!SyncFolder(Framework::FileConfig::LocalPath)) error = "the unpacked files could not be flushed to storage";
    }
    CommitResult commit;
    if (error.empty()) {
        engine::Json note = engine::Json::object();
        note["index"] = index;
        note["appVersion"] = appVersion;
        note["entry"] = entry->ToJson();
        commit = CommitTree(std::move(note));
        error = commit.error;
    }
    if (!error.empty()) {
        engine::Log::Warning("UpdateResVersionCommand: the staged update " + entry->version + " could not be unpacked: " + error);
        // Once moves have begun the note stays, for the next start to finish them.
        if (!commit.begun) ClearApplied();
        return false;
    }
    if (!Record(local, entry)) return false;  // the note stays: the next start records it
    RemoveStaging();
    return true;
}

std::string UpdateResVersionCommand::CheckArchiveUrl(const std::string& resUrl, const std::string& url) {
    return ArchiveAddress::Check(resUrl, url, ArchiveAddress::Files::Allowed);
}

UpdateResVersionCommand::~UpdateResVersionCommand() {
    RemoveTick();
    JoinFlush();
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
    _unzipper.reset();
    JoinFlush();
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
    const std::string folder = StagingPath();
    if (!Applying()) {
        RemoveFile(folder + "/" + StagedArchive);
        RemoveFile(folder + "/" + StagedNote);
    }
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
        const engine::Bytes noteBytes = ReadBytes(folder + "/" + PartialNote);
        const auto note = engine::ParseJson(std::span<const std::uint8_t>(noteBytes.data(), noteBytes.size()));
        std::error_code ec;
        const auto have = std::filesystem::file_size(folder + "/" + PartialArchive, ec);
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
        RemoveFile(folder + "/" + PartialArchive);
        RemoveFile(folder + "/" + PartialNote);
    }
    _sink = std::make_shared<ArchiveDownloadSink>(folder + "/" + PartialArchive, folder + "/" + PartialNote, _urlResVersion,
                                                  entry->md5, _resumeFrom, static_cast<std::uint64_t>(entry->size));
    _request->SetDownloadSink(_sink);
    _lastProgressTime = engine::Time::RealtimeSinceStartup();
    _lastProgressBytes = _resumeFrom;
    if (_lastPrintTime == 0.0) _lastPrintTime = _lastProgressTime;
    _request->Send();
}

void UpdateResVersionCommand::SkipRest(const std::string& error) {
    engine::Log::Warning(FormatText(FailWarning, Applying() ? _urlApplying : _urlResVersion, error));
    _unzipper.reset();
    JoinFlush();
    // Moves into the cache that were begun are finished by the next start.
    if (!Framework::FileUtil::ExistsFile(ApplyingNotePath())) RemoveStaging();
    CompleteResUpdate();
}

void UpdateResVersionCommand::EndDownload(long responseCode) {
    auto request = std::move(_request);
    auto sink = std::move(_sink);
    if (request) request->Abort();
    if (!sink) return;
    sink->Close(false);
    const std::string folder = StagingPath();
    // Kept only with the note that lets the next start continue it. A 416 says the kept bytes
    // do not fit the file any more.
    if (sink->spoilt() || responseCode == 416 || !Framework::FileUtil::ExistsFile(folder + "/" + PartialNote)) {
        RemoveFile(folder + "/" + PartialArchive);
        RemoveFile(folder + "/" + PartialNote);
        RemoveFile(folder);  // only when nothing else is left in it
    }
}

void UpdateResVersionCommand::OnResVersionLoaded() {
    _resVersionIndex = _downloadIndex;
    const auto entry = _latestVersion->GetResVersion(_resVersionIndex);
    const std::string folder = StagingPath();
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
    // Staged: the verified archive takes its final name, then the note naming its entry is
    // saved, so that a start killed while unpacking finds both and applies the archive whole.
    // Neither is flushed to storage: a power cut that loses them costs a download, and the
    // flush before the record takes them along anyway.
    engine::Json note = engine::Json::object();
    note["index"] = _resVersionIndex;
    note["appVersion"] = _localVersion->version;
    note["entry"] = entry->ToJson();
    std::error_code renamed;
    std::filesystem::rename(folder + "/" + PartialArchive, folder + "/" + StagedArchive, renamed);
    RemoveFile(folder + "/" + PartialNote);
    const std::string noteText = engine::JsonText(note);
    const auto writeNote = [&](int fd) { return ::write(fd, noteText.data(), noteText.size()) == static_cast<ssize_t>(noteText.size()); };
    if (renamed || !Framework::FileUtil::SaveFileStreamed(folder + "/" + StagedNote, writeNote, false)) {
        SkipRest("the archive could not be saved in " + folder);
        return;
    }
    // Unpacked into a tree beside the archive; the cache is touched only once that is whole.
    RemoveTree();
    _unzipper = std::make_unique<Framework::DirectoryUnzipper>(Framework::DirectoryUnzipper::ArchiveFile{folder + "/" + StagedArchive},
                                                               TreePath());
    _unzipper->Start();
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
    if (_unzipper && _unzipper->isDone.load(std::memory_order_acquire)) {
        const std::string error = _unzipper->GetError();
        if (!error.empty()) {
            SkipRest(error);  // names the entry being applied
            return;
        }
        _unzipper.reset();
        StartFlush();
        return;
    }
    if (_flush && _flush->done.load(std::memory_order_acquire)) {
        if (_flush->worker.joinable()) _flush->worker.join();
        if (!_flush->error.empty()) {
            SkipRest(_flush->error);  // names the entry being applied
            return;
        }
        _flush.reset();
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
        }
        return;
    }
    if (_request) {
        const std::uint64_t received = _sink->size();
        const double now = engine::Time::RealtimeSinceStartup();
        // While the entry before is applied, the idle limit of the next download waits.
        if (received != _lastProgressBytes || Applying()) {
            _lastProgressBytes = received;
            _lastProgressTime = now;
        }
        const float shown = static_cast<float>(received) + _currentSize + _applyingSize;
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

void UpdateResVersionCommand::StartFlush() {
    // The staged archive goes first: its pages need never reach storage then. A run killed
    // from here until the applying note is saved fetches the entry again; one killed after
    // that has the next start finish the moves and record the entry.
    _flush = std::make_unique<Flush>();
    const std::string archive = StagingPath() + "/" + StagedArchive;
    const std::string cache = Framework::FileConfig::LocalPath;
    engine::Json note = engine::Json::object();
    note["index"] = _resVersionIndex;
    note["appVersion"] = _localVersion->version;
    note["entry"] = _latestVersion->GetResVersion(_resVersionIndex)->ToJson();
    Flush* flush = _flush.get();
    const auto work = [flush, archive, cache, note] {
        RemoveFile(archive);
        if (!SyncFolder(cache)) {
            flush->error = "the unpacked files could not be flushed to storage";
        } else {
            try {
                flush->error = CommitTree(note).error;
            } catch (const std::exception& e) {
                flush->error = e.what();
            }
        }
        flush->done.store(true, std::memory_order_release);
    };
    try {
        // The lockstep token holds a simulated clock until the flush is done.
        _flush->worker = std::thread([work, token = engine::Lockstep::Begin()]() mutable {
            work();
            token.Release();
        });
    } catch (const std::system_error&) {
        work();  // no thread to spare: done here
    }
}

void UpdateResVersionCommand::JoinFlush() {
    if (_flush && _flush->worker.joinable()) _flush->worker.join();
    _flush.reset();
}

bool UpdateResVersionCommand::SaveLoadedResVersionToLocal() {
    if (!Record(*_localVersion, _latestVersion->GetResVersion(_resVersionIndex))) return false;
    // The archive is gone already; the partial file of the next download stays.
    ClearApplied();
    return true;
}

void UpdateResVersionCommand::OnAllResVersionUpdate() {
    RemoveTick();
    // The server's file replaces the local one whole (its urls and flags included); its
    // entries are exactly those now applied.
    if (!Framework::FileUtil::SaveFile(LocalVersionPath(), _latestVersion->Encode())) {
        engine::Log::Warning("UpdateResVersionCommand: " + LocalVersionPath() + " could not be saved");
    }
    if (!_latestVersion->listResVersion.empty()) Core::Config::ResVersion = _latestVersion->listResVersion.back()->version;
    CompleteResUpdate();
}

void UpdateResVersionCommand::CompleteResUpdate() {
    if (_finished) return;
    _finished = true;
    RemoveTick();
    if (_request) EndDownload(0);
    Removals().JoinAll();
    if (_loadingView) _loadingView->SetVersion(Core::Config::AppVersion, Core::Config::ResVersion);
    if (_updateUnit) _updateUnit->SetActive(false);
    OnCompleted(Status::Success);
}

void UpdateResVersionCommand::PrintProgress(float current, double now) {
    const float total = std::max(_totalSize, 1.0f);
    const float fraction = std::clamp(current / total, 0.0f, 1.0f);
    constexpr int Width = 20;
    const int filled = static_cast<int>(fraction * Width);
    const double elapsed = now - _lastPrintTime;
    const float speed = elapsed > 0 ? static_cast<float>(std::max(current - _lastPrintBytes, 0.0f) / elapsed) : 0.0f;
    const std::string bar = "[" + std::string(filled, '#') + std::string(Width - filled, '-') + "] " + PercentText(fraction) +
                            " " + DownloadSizeUtil::GetSizeFormatString(current) + "/" +
                            DownloadSizeUtil::GetSizeFormatString(_totalSize) + " " + DownloadSizeUtil::GetSpeedFormatString(speed);
    if (HeadlessProgress) HeadlessProgress(bar, current >= _totalSize);
    else engine::Log::Info(bar);
    _lastPrintTime = now;
    _lastPrintBytes = current;
}

void UpdateResVersionCommand::RemoveTick() {
    if (!_tickListener) return;
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(_tickListener);
}

}  // namespace ResUpdate
