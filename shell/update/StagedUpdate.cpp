#include "shell/update/StagedUpdate.h"
#include "shell/update/LaunchGuard.h"
#include "shell/update/StagingFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <span>
#include <system_error>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Lockstep.h"
#include "engine/log/Log.h"
#include "shell/core/Config.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"

namespace ResUpdate {

namespace {

constexpr const char* StagingName = ".staging";
constexpr const char* LocalVersionName = "version.txt";
constexpr const char* StagedArchive = "archive.qba";
constexpr const char* StagedNote = "entry.json";
constexpr const char* PartialArchive = "partial.qba";
constexpr const char* PartialNote = "partial.json";
constexpr const char* StagedTree = "tree";
constexpr const char* ApplyingNote = "applying.json";
constexpr const char* BackupFolder = "old";

std::string TreePath() { return StagedUpdate::Folder() + "/" + StagedTree; }
std::string ApplyingNotePath() { return StagedUpdate::Folder() + "/" + ApplyingNote; }
std::string BackupPath() { return StagedUpdate::Folder() + "/" + BackupFolder; }
std::string StagedArchivePath() { return StagedUpdate::Folder() + "/" + StagedArchive; }
std::string StagedNotePath() { return StagedUpdate::Folder() + "/" + StagedNote; }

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


// Clears the staging folder; the kept state of an update not yet proved good stays in it.
void RemoveStaging() {
    const std::string folder = StagedUpdate::Folder();
    if (!StagingFiles::Exists(LaunchGuard::KeptFolder())) {
        StagingFiles::RemoveAside(folder);
        return;
    }
    std::vector<std::string> others;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().string() != LaunchGuard::KeptFolder()) others.push_back(it->path().string());
    }
    for (const auto& path : others) StagingFiles::RemoveAside(path);
}

void SweepRemovedStaging() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Framework::FileConfig::LocalPath, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(StagingFiles::RemovedPrefix, 0) == 0) StagingFiles::RemoveInBackground(it->path().string());
    }
}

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


// The same for every file, and the staging folder and the tree are real folders.
std::string CheckNotedFiles(const std::vector<std::string>& files) {
    if (!StagingFiles::IsFolder(StagedUpdate::Folder())) return StagedUpdate::Folder() + " is no folder";
    if (!files.empty() && !StagingFiles::IsFolder(TreePath())) return TreePath() + " is no folder";
    for (const auto& rel : files) {
        if (std::string reason = StagingFiles::CheckNotedFile(TreePath(), rel); !reason.empty()) return reason;
    }
    return StagingFiles::CheckTargets(Framework::FileConfig::LocalPath, files);
}


// Where the file a move replaces goes (under the same relative path): the kept folder for the
// files whose earlier version is kept from this update on (LaunchGuard), the backup folder for
// the others.
struct Aside {
    std::string backup;
    std::set<std::string> kept;
    std::string For(const std::string& rel) const { return (kept.count(rel) ? LaunchGuard::KeptFilesFolder() : backup) + "/" + rel; }
};

// Moves the files of tree into cache by rename. The file each one replaces is first moved
// aside (Aside), so that RollBack can put the cache back
// as it was until the entry is recorded. A file no longer in tree was moved already and is
// skipped, so that a run killed half way is finished by running this again. The folders made
// in the cache are appended to created when it is given. Empty when every file is in place,
// else why not.
std::string MoveTree(const std::string& tree, const std::string& cache, const Aside& backup, const std::vector<std::string>& files,
                     std::vector<std::string>* created = nullptr) {
    for (const auto& rel : files) {
        const std::string from = tree + "/" + rel;
        const std::string to = cache + "/" + rel;
        if (!StagingFiles::Exists(from)) continue;
        StagingFiles::CreateParents(cache, to, created);
        if (StagingFiles::Exists(to)) {
            const std::string aside = backup.For(rel);
            StagingFiles::CreateParents(StagedUpdate::Folder(), aside, nullptr);
            if (StagingFiles::Rename(to, aside) != 0) return "/" + rel + " could not be moved aside in " + cache + ": " + std::strerror(errno);
        }
        if (StagingFiles::Rename(from, to) != 0) return "/" + rel + " could not be moved into " + cache + ": " + std::strerror(errno);
    }
    return {};
}

// Undoes MoveTree, last file first: each file moved into the cache goes back into tree and the
// file it replaced comes back from backup; then the folders it made (created) are removed when
// empty. Empty when the cache is as it was, else what could not be put back.
std::string RollBack(const std::string& tree, const std::string& cache, const Aside& backup, const std::vector<std::string>& files,
                     const std::vector<std::string>& created) {
    std::string failed;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const std::string from = tree + "/" + *it;
        const std::string to = cache + "/" + *it;
        const std::string aside = backup.For(*it);
        if (!StagingFiles::Exists(from) && StagingFiles::Exists(to) && StagingFiles::Rename(to, from) != 0) {
            failed += (failed.empty() ? "/" : ", /") + *it;
            continue;
        }
        if (StagingFiles::Exists(aside) && StagingFiles::Rename(aside, to) != 0) failed += (failed.empty() ? "/" : ", /") + *it;
    }
    for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
    return failed.empty() ? failed : failed + ": " + std::strerror(errno);
}

// A staged note: the entry it names, its index in the version file of appVersion.
struct NoteFields {
    std::int64_t index = -1;
    std::string appVersion;
    std::shared_ptr<Framework::ResVersion> entry;
};

NoteFields ReadNoteFields(const engine::Json& note) {
    NoteFields fields;
    fields.index = note.at("index").get<std::int64_t>();
    fields.appVersion = note.at("appVersion").get<std::string>();
    fields.entry = std::make_shared<Framework::ResVersion>(Framework::ResVersion::FromJson(note.at("entry")));
    return fields;
}

}  // namespace

std::string StagedUpdate::CheckReservedName(std::string_view path) {
    const std::size_t from = path.find_first_not_of('/');
    if (from == std::string_view::npos) return {};
    const std::size_t end = path.find('/', from);
    const std::string_view first = path.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    if (first == LocalVersionName || first.starts_with(StagingName) || first.starts_with(std::string(".") + LocalVersionName)) {
        return "\"" + Framework::DirectoryUnzipper::Printable(first) + "\" is a name the app keeps for its own records in the version cache";
    }
    return {};
}

std::string StagedUpdate::Folder() { return Framework::FileConfig::LocalPath + "/" + StagingName; }
std::string StagedUpdate::PartialArchivePath() { return Folder() + "/" + PartialArchive; }
std::string StagedUpdate::PartialNotePath() { return Folder() + "/" + PartialNote; }
std::string StagedUpdate::LocalVersionPath() { return Framework::FileConfig::LocalPath + "/" + LocalVersionName; }

void StagedUpdate::JoinRemovals() { StagingFiles::JoinRemovals(); }

void StagedUpdate::DropStaged() {
    RemoveFile(StagedArchivePath());
    RemoveFile(StagedNotePath());
}

void StagedUpdate::Abandon() {
    // Moves into the cache that were begun are finished by the next start.
    if (!Framework::FileUtil::ExistsFile(ApplyingNotePath())) RemoveStaging();
}

std::string StagedUpdate::NoteText(std::int64_t index, const std::string& appVersion, const Framework::ResVersion& entry) {
    engine::Json note = engine::Json::object();
    note["index"] = index;
    note["appVersion"] = appVersion;
    note["entry"] = entry.ToJson();
    return engine::JsonText(note);
}

// Removes what applying an entry left in the staging folder; a partial download stays.
void StagedUpdate::ClearApplied() {
    // Deleted in the background: even the emptied folders of a tree take tens of milliseconds
    // to remove, which the frame cannot spare.
    StagingFiles::RemoveAside(TreePath());
    StagingFiles::RemoveAside(BackupPath());  // the replaced files
    DropStaged();
    RemoveFile(ApplyingNotePath());
    RemoveFile(Folder());  // only when nothing else is left in it
}

bool StagedUpdate::Record(Framework::Version& local, const std::shared_ptr<Framework::ResVersion>& entry) {
    local.AddResVersion(entry);
    if (!Framework::FileUtil::SaveFile(LocalVersionPath(), local.Encode())) {
        local.listResVersion.pop_back();
        engine::Log::Warning("UpdateResVersionCommand: " + LocalVersionPath() + " could not be saved (" +
                             Framework::FileUtil::LastSaveError() + "); the update stops here");
        return false;
    }
    Core::Config::ResVersion = local.listResVersion.back()->version;
    return true;
}

// Puts an unpacked tree in place of the cache's files: its files and folders are flushed to
// storage, the list of its files goes with the staged note (index, appVersion, entry) into the
// durable "applying" note, then each file is moved into the cache and the cache folders that
// took them are flushed. begun tells whether the note
// was saved: until then the cache is untouched; from then on only finishing the moves (the
// next start's RollForward) leaves it whole.
StagedUpdate::Commit StagedUpdate::PutInPlace(const std::string& noteText) {
    const std::string tree = TreePath();
    const std::string cache = Framework::FileConfig::LocalPath;
    Commit result;
    std::vector<std::string> files;
    try {
        files = TreeFiles(tree);
    } catch (const std::exception& e) {
        result.error = std::string("the unpacked files could not be listed: ") + e.what();
        return result;
    }
    if (result.error = CheckNotedFiles(files); !result.error.empty()) return result;
    engine::Json note = engine::ParseJson(noteText);
    // What the moves replace is kept until a start on the new content has proved good: the
    // plan names the files whose version in the cache goes to the kept folder, and the note of
    // the kept state once they are there.
    LaunchGuard::KeepPlan plan = LaunchGuard::PlanKeep(files, note);
    result.warning = plan.warning;
    const Aside aside{BackupPath(), std::set<std::string>(plan.keepNow.begin(), plan.keepNow.end())};
    // The unpacked files and their folders reach storage before the note names them, and the
    // staging folder's own entries with them (the tree in it, it in the cache), and the copy
    // of the record a new kept state begins with.
    std::vector<std::string> folders = StagingFiles::FoldersOf(tree, files);
    folders.push_back(Folder());
    folders.push_back(cache);
    std::vector<std::string> paths;
    paths.reserve(files.size() + 1);
    for (const auto& rel : files) paths.push_back(tree + "/" + rel);
    if (!plan.keptRecord.empty()) {
        paths.push_back(plan.keptRecord);
        folders.push_back(LaunchGuard::KeptFolder());
    }
    if (!StagingFiles::Flush(paths, folders)) {
        result.error = "the unpacked files could not be flushed to storage";
        return result;
    }
    note["files"] = files;
    if (plan.keep) {
        note["launch"] = plan.launch;
        note["keepNow"] = plan.keepNow;
        note["priorLaunch"] = plan.prior;
    }
    if (!Framework::FileUtil::SaveFile(ApplyingNotePath(), engine::JsonText(note))) {
        result.error = "the note " + ApplyingNotePath() + " could not be saved: " + Framework::FileUtil::LastSaveError();
        return result;
    }
    // The kept state's note is written now and flushed with the cache folders below; a start
    // that finds the applying note writes it again.
    if (plan.keep && !LaunchGuard::WriteNote(plan.launch, false)) {
        RemoveFile(ApplyingNotePath());
        result.error = "the note " + LaunchGuard::NotePath() + " could not be saved (the cache is as it was)";
        return result;
    }
    result.begun = true;
    std::vector<std::string> created;
    if (result.error = MoveTree(tree, cache, aside, files, &created); !result.error.empty()) {
        // A storage error half way: the files moved so far go back and the replaced ones come
        // back, so that no run sees a cache that holds part of the update; the note goes once
        // the cache is as it was. Should that fail too, the moves are tried once more, and
        // failing that the note stays for the next start.
        if (const std::string failed = RollBack(tree, cache, aside, files, created); failed.empty()) {
            if (plan.keep) LaunchGuard::Restore(plan.prior);
            RemoveFile(ApplyingNotePath());
            result.begun = false;
            result.error += " (the cache is as it was)";
        } else if (MoveTree(tree, cache, aside, files).empty()) {
            result.error.clear();  // every file is in place after all
        } else {
            result.error += "; the cache could not be put back either (" + failed + "): the next start finishes the update";
            return result;
        }
        if (!result.error.empty()) return result;
    }
    // The cache folders that took the files, and the kept state's.
    std::vector<std::string> flushed;
    std::vector<std::string> tookFiles = StagingFiles::FoldersOf(cache, files);
    if (plan.keep) {
        flushed.push_back(LaunchGuard::NotePath());
        for (auto& folder : StagingFiles::FoldersOf(LaunchGuard::KeptFilesFolder(), plan.keepNow)) {
            if (StagingFiles::IsFolder(folder)) tookFiles.push_back(std::move(folder));
        }
        tookFiles.push_back(LaunchGuard::KeptFolder());
    }
    if (!StagingFiles::Flush(flushed, tookFiles)) result.error = "the cache could not be flushed to storage";
    return result;
}

// Finishes the moves of an entry whose "applying" note a killed run left, and records the
// entry when it follows local. True when it was recorded here.
bool StagedUpdate::RollForward(Framework::Version& local) {
    NoteFields fields;
    std::vector<std::string> files;
    engine::Json launch;
    engine::Json prior;
    std::vector<std::string> keepNow;
    try {
        const engine::Bytes bytes = ReadBytes(ApplyingNotePath());
        const auto note = engine::ParseJson(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        fields = ReadNoteFields(note);
        files = note.at("files").get<std::vector<std::string>>();
        if (note.contains("launch")) {
            launch = note.at("launch");
            prior = note.at("priorLaunch");
            keepNow = note.at("keepNow").get<std::vector<std::string>>();
        }
    } catch (const std::exception& e) {
        // The note is saved atomically before the first move: one that cannot be read was
        // never begun.
        engine::Log::Warning(std::string("UpdateResVersionCommand: an unreadable applying note is dropped: ") + e.what());
        ClearApplied();
        return false;
    }
    // Nothing a note names is moved before it is checked: every file lies in the tree and goes
    // below the cache, outside the app's own records.
    if (const std::string refused = CheckNotedFiles(files); !refused.empty()) {
        engine::Log::Warning("UpdateResVersionCommand: the applying note is dropped, it names a file that cannot be moved: " + refused);
        ClearApplied();
        return false;
    }
    // The kept state it names is checked as strictly; one that fails is dropped (the update
    // goes on without a way back).
    if (!launch.is_null()) {
        if (const std::string refused = LaunchGuard::CheckPlan(launch, keepNow, files, fields.appVersion); !refused.empty()) {
            engine::Log::Warning("UpdateResVersionCommand: the kept content of the interrupted update is dropped: " + refused);
            LaunchGuard::Restore(engine::Json());
            launch = engine::Json();
            keepNow.clear();
        }
    }
    const Aside aside{BackupPath(), std::set<std::string>(keepNow.begin(), keepNow.end())};
    const auto& entry = fields.entry;
    engine::Log::Warning("UpdateResVersionCommand: finishing the interrupted update " + entry->version);
    if (const std::string error = MoveTree(TreePath(), Framework::FileConfig::LocalPath, aside, files); !error.empty()) {
        // Nothing may read a cache that holds part of the update: it is put back as it was
        // (the update is fetched again), or, failing that, left to the next start.
        if (const std::string failed = RollBack(TreePath(), Framework::FileConfig::LocalPath, aside, files, {}); failed.empty()) {
            if (!launch.is_null()) LaunchGuard::Restore(prior);
            engine::Log::Warning("UpdateResVersionCommand: the update " + entry->version + " could not be finished (" + error +
                                 "); the cache is put back as it was");
            ClearApplied();
        } else {
            engine::Log::Error("UpdateResVersionCommand: the update " + entry->version + " could not be finished (" + error +
                               ") nor the cache put back (" + failed + ")");
        }
        return false;
    }
    // The moved files were flushed before the note was saved; the folders that took them now.
    if (!StagingFiles::Flush({}, StagingFiles::FoldersOf(Framework::FileConfig::LocalPath, files))) return false;
    // The kept state's note, as the apply meant it, before the entry is recorded.
    if (!launch.is_null() && !LaunchGuard::WriteNote(launch, true)) return false;  // the applying note stays
    bool recorded = false;
    if (fields.index == local.resVersionCount() && fields.appVersion == local.version) {
        if (!Record(local, entry)) return false;  // the note stays: the next start records it
        recorded = true;
    }
    ClearApplied();
    return recorded;
}

bool StagedUpdate::Resume(Framework::Version& local) {
    SweepRemovedStaging();
    const std::string folder = Folder();
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return false;
    // Moves that were begun are finished before anything reads the cache; a tree without
    // its note was still being unpacked or checked, and is unpacked again below.
    if (Framework::FileUtil::ExistsFile(ApplyingNotePath())) return RollForward(local);
    RemoveTree();
    const std::string archive = StagedArchivePath();
    NoteFields fields;
    try {
        const engine::Bytes bytes = ReadBytes(StagedNotePath());
        const auto note = engine::ParseJson(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        if (note.is_object()) fields = ReadNoteFields(note);
    } catch (const std::exception&) {
        fields.entry.reset();
    }
    const auto& entry = fields.entry;
    // Only the entry right after the last recorded one, for the same app version, and only
    // when the archive is still the verified one.
    if (!entry || fields.index != local.resVersionCount() || fields.appVersion != local.version ||
        !Framework::FileUtil::ExistsFile(archive) || !SameDigest(Framework::MD5Util::HashFile(archive), entry->md5)) {
        // A partial download beside it stays for the download to continue.
        DropStaged();
        RemoveFile(folder);  // only when nothing else is left in it
        return false;
    }
    engine::Log::Warning("UpdateResVersionCommand: finishing the interrupted update " + entry->version);
    Framework::DirectoryUnzipper unzipper(Framework::DirectoryUnzipper::ArchiveFile{archive}, TreePath());
    unzipper.SetPathCheck(&CheckReservedName);
    unzipper.SetStartWriteback(true);
    unzipper.Start();
    while (!unzipper.isDone.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string error = unzipper.GetError();
    Commit commit;
    if (error.empty()) {
        commit = PutInPlace(NoteText(fields.index, fields.appVersion, *entry));
        error = commit.error;
        if (!commit.warning.empty()) engine::Log::Warning("UpdateResVersionCommand: " + commit.warning);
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

StagedUpdate::StagedUpdate(std::int64_t index, std::string appVersion, std::shared_ptr<Framework::ResVersion> entry)
    : _index(index), _appVersion(std::move(appVersion)), _entry(std::move(entry)) {}

StagedUpdate::~StagedUpdate() {
    _unzipper.reset();
    if (_worker && _worker->thread.joinable()) _worker->thread.join();
}

std::string StagedUpdate::Begin() {
    // Staged: the verified archive takes its final name, then the note naming its entry is
    // saved, so that a start killed while unpacking finds both and applies the archive whole.
    // Neither is flushed to storage: a power cut that loses them costs a download, and the
    // flush before the record takes them along anyway.
    const std::string folder = Folder();
    std::error_code renamed;
    std::filesystem::rename(PartialArchivePath(), StagedArchivePath(), renamed);
    RemoveFile(PartialNotePath());
    const std::string noteText = NoteText(_index, _appVersion, *_entry);
    const auto writeNote = [&](int fd) { return ::write(fd, noteText.data(), noteText.size()) == static_cast<ssize_t>(noteText.size()); };
    if (renamed || !Framework::FileUtil::SaveFileStreamed(StagedNotePath(), writeNote, false)) {
        return "the archive could not be saved in " + folder;
    }
    // Unpacked into a tree beside the archive; the cache is touched only once that is whole.
    RemoveTree();
    _unzipper = std::make_unique<Framework::DirectoryUnzipper>(Framework::DirectoryUnzipper::ArchiveFile{StagedArchivePath()}, TreePath());
    _unzipper->SetPathCheck(&CheckReservedName);
    _unzipper->SetStartWriteback(true);
    _unzipper->Start();
    return {};
}

StagedUpdate::State StagedUpdate::Poll() {
    if (_state != State::Running) return _state;
    if (_unzipper && _unzipper->isDone.load(std::memory_order_acquire)) {
        _error = _unzipper->GetError();
        _unzipper.reset();
        if (!_error.empty()) return _state = State::Failed;
        // A run killed from here until the applying note is saved unpacks the staged archive
        // again; one killed after that has the next start finish the moves and record the
        // entry.
        _worker = std::make_unique<Worker>();
        Worker* worker = _worker.get();
        const auto work = [worker, note = NoteText(_index, _appVersion, *_entry)] {
            try {
                Commit commit = PutInPlace(note);
                worker->error = std::move(commit.error);
                worker->warning = std::move(commit.warning);
            } catch (const std::exception& e) {
                worker->error = e.what();
            }
            worker->done.store(true, std::memory_order_release);
        };
        try {
            // The lockstep token holds a simulated clock until the work is done.
            _worker->thread = std::thread([work, token = engine::Lockstep::Begin()]() mutable {
                work();
                token.Release();
            });
        } catch (const std::system_error&) {
            work();  // no thread to spare: done here
        }
        return _state;
    }
    if (_worker && _worker->done.load(std::memory_order_acquire)) {
        if (_worker->thread.joinable()) _worker->thread.join();
        // The staged archive is never flushed: deleted in the background now (freeing its
        // blocks takes time the frame cannot spare), its pages need never reach storage.
        StagingFiles::RemoveAside(StagedArchivePath());
        _error = _worker->error;
        if (!_worker->warning.empty()) engine::Log::Warning("UpdateResVersionCommand: " + _worker->warning);
        _worker.reset();
        return _state = _error.empty() ? State::Done : State::Failed;
    }
    return _state;
}

bool StagedUpdate::Record(Framework::Version& local) {
    if (!Record(local, _entry)) return false;
    // The archive is gone already; the partial file of the next download stays.
    ClearApplied();
    return true;
}

}  // namespace ResUpdate
