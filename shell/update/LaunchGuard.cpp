#include "shell/update/LaunchGuard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <utility>

#include "engine/log/Log.h"
#include "shell/core/Config.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/update/StagedUpdate.h"
#include "shell/update/StagingFiles.h"

namespace ResUpdate {

namespace {

constexpr const char* Who = "UpdateResVersionCommand: ";
constexpr const char* TrialState = "trial";

std::string KeptFiles() { return LaunchGuard::KeptFolder() + "/files"; }
std::string KeptRecord() { return LaunchGuard::KeptFolder() + "/version.txt"; }

std::string& Blocked() {
    static std::string reason;
    return reason;
}

// The update whose return FailTrial has announced in this run (its warning says so; the return
// at the restart does not say it again), and whether this start returned.
std::string& Announced() {
    static std::string version;
    return version;
}
bool& Returned() {
    static bool returned = false;
    return returned;
}

// The bytes of a regular file of at most limit bytes; nullopt (with why) otherwise, or when
// it is not there (why empty).
std::optional<engine::Bytes> ReadCapped(const std::string& path, std::uintmax_t limit, std::string& why) {
    why.clear();
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) why = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = path + " is no regular file";
        return std::nullopt;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        why = path + " has " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(limit) + " it may have";
        return std::nullopt;
    }
    try {
        return Framework::FileUtil::ReadAllBytes(path);
    } catch (const std::exception& e) {
        why = e.what();
        return std::nullopt;
    }
}

struct Note {
    std::string state = TrialState;
    std::int64_t index = -1;
    std::string appVersion;
    engine::Json entry;
    std::int64_t starts = 0;
    std::vector<std::string> kept;   // files whose earlier version is in files/
    std::vector<std::string> added;  // files the updates added (none before)

    std::string version() const { return entry.is_object() ? entry.value("version", "") : std::string(); }

    engine::Json ToJson() const {
        return engine::Json{{"state", state}, {"index", index}, {"appVersion", appVersion}, {"entry", entry},
                            {"starts", starts}, {"kept", kept},   {"added", added}};
    }
};

// Why a note's file list may not be acted on; empty when every path is a plain relative path
// outside the app's records, named once, whose kept copy (if any) lies under the kept folder as
// a regular file, and whose place in the cache has no link or file in the way.
std::string CheckNote(const Note& note, const std::string& appVersion) {
    if (note.state != TrialState) return "the state \"" + note.state.substr(0, 20) + "\" is unknown";
    if (note.index < 0 || note.starts < 0) return "it names a negative index or count";
    if (note.appVersion != appVersion) return "it belongs to the app version \"" + note.appVersion.substr(0, 40) + "\"";
    try {
        (void)Framework::ResVersion::FromJson(note.entry);
    } catch (const std::exception& e) {
        return std::string("its entry is no version entry: ") + e.what();
    }
    std::set<std::string> seen;
    for (const auto* list : {&note.kept, &note.added}) {
        for (const auto& rel : *list) {
            const std::string archived = "/" + rel;
            if (rel.empty()) return "it names an empty path";
            if (std::string reason = Framework::DirectoryUnzipper::CheckEntryPath(archived); !reason.empty()) {
                return "\"" + Framework::DirectoryUnzipper::Printable(rel) + "\": " + reason;
            }
            if (std::string reason = StagedUpdate::CheckReservedName(archived); !reason.empty()) return reason;
            if (!seen.insert(rel).second) return "\"" + Framework::DirectoryUnzipper::Printable(rel) + "\" is named twice";
        }
    }
    if (!StagingFiles::IsFolder(StagedUpdate::Folder()) || !StagingFiles::IsFolder(LaunchGuard::KeptFolder())) {
        return "the staging or the kept folder is no folder";
    }
    if (!note.kept.empty() && StagingFiles::Exists(KeptFiles()) && !StagingFiles::IsFolder(KeptFiles())) return KeptFiles() + " is no folder";
    for (const auto& rel : note.kept) {
        if (std::string reason = StagingFiles::CheckNotedFile(KeptFiles(), rel); !reason.empty()) return reason;
    }
    std::vector<std::string> all(note.kept);
    all.insert(all.end(), note.added.begin(), note.added.end());
    return StagingFiles::CheckTargets(Framework::FileConfig::LocalPath, all);
}

// The kept state's note as it is on disk: nullopt when there is none (why empty) or when it
// cannot be used (why says so).
// The note's fields from its JSON; why says what is wrong.
std::optional<Note> ParseNote(const engine::Json& json, const std::string& appVersion, std::string& why) {
    Note note;
    try {
        note.state = json.at("state").get<std::string>();
        note.index = json.at("index").get<std::int64_t>();
        note.appVersion = json.at("appVersion").get<std::string>();
        note.entry = json.at("entry");
        note.starts = json.at("starts").get<std::int64_t>();
        note.kept = json.at("kept").get<std::vector<std::string>>();
        note.added = json.at("added").get<std::vector<std::string>>();
    } catch (const std::exception& e) {
        why = std::string("it cannot be read: ") + e.what();
        return std::nullopt;
    }
    if (why = CheckNote(note, appVersion); !why.empty()) return std::nullopt;
    return note;
}

std::optional<Note> ReadNote(const std::string& appVersion, std::string& why) {
    const auto bytes = ReadCapped(LaunchGuard::NotePath(), LaunchGuard::MaxNoteBytes, why);
    if (!bytes) return std::nullopt;
    try {
        return ParseNote(engine::ParseJson(std::span<const std::uint8_t>(bytes->data(), bytes->size())), appVersion, why);
    } catch (const std::exception& e) {
        why = std::string("it cannot be read: ") + e.what();
        return std::nullopt;
    }
}

bool SaveNote(const Note& note) { return Framework::FileUtil::SaveFile(LaunchGuard::NotePath(), engine::JsonText(note.ToJson())); }

// Removes the kept state (in the background when on the main thread).
void DropKept(bool mainThread) {
    if (mainThread) {
        StagingFiles::RemoveAside(LaunchGuard::KeptFolder());
    } else {
        std::error_code ec;
        std::filesystem::remove_all(LaunchGuard::KeptFolder(), ec);
    }
    ::rmdir(StagedUpdate::Folder().c_str());  // only when nothing else is left in it
}

// The empty folders of rel's parent chain below the cache are removed (those an update made).
void RemoveEmptyParents(const std::string& rel) {
    std::filesystem::path p = std::filesystem::path(rel).parent_path();
    for (; !p.empty(); p = p.parent_path()) {
        if (::rmdir((Framework::FileConfig::LocalPath + "/" + p.string()).c_str()) != 0) break;
    }
}

// The return; empty when it is done, else why it stopped (the note stays, and the next start
// runs it again: every step is skipped when it is done already). The order of the moves, the
// mark and the record does not matter, since a start finds the note until the end and runs it
// all again: they are flushed to storage together, once, and only then is the note removed.
std::string Return(const Note& note) {
    const std::string cache = Framework::FileConfig::LocalPath;
    // The update's files leave the cache by rename into a folder that is deleted in the
    // background (freeing their blocks takes longer than all the renames), before the kept
    // ones come back.
    const std::string returned = StagedUpdate::Folder() + "/returned";
    const auto moveOut = [&](const std::string& rel) {
        const std::string path = cache + "/" + rel;
        if (!StagingFiles::Exists(path)) return true;
        StagingFiles::CreateParents(StagedUpdate::Folder(), returned + "/" + rel, nullptr);
        return StagingFiles::Rename(path, returned + "/" + rel) == 0;
    };
    for (const auto& rel : note.kept) {
        const std::string from = KeptFiles() + "/" + rel;
        if (!StagingFiles::Exists(from)) continue;  // moved back already
        if (!moveOut(rel)) return "/" + rel + " could not be moved out: " + std::strerror(errno);
        StagingFiles::CreateParents(cache, cache + "/" + rel, nullptr);
        if (StagingFiles::Rename(from, cache + "/" + rel) != 0) return "/" + rel + " could not be moved back: " + std::strerror(errno);
    }
    for (const auto& rel : note.added) {
        if (!moveOut(rel)) return "/" + rel + " could not be removed: " + std::strerror(errno);
        RemoveEmptyParents(rel);
    }
    // The mark is written without a flush of its own: it goes with the folders below.
    const std::string markText = engine::JsonText(engine::Json{
        {"index", note.index}, {"appVersion", note.appVersion}, {"version", note.version()}, {"md5", note.entry.value("md5", "")}});
    const auto writeMark = [&](int fd) { return ::write(fd, markText.data(), markText.size()) == static_cast<ssize_t>(markText.size()); };
    if (!Framework::FileUtil::SaveFileStreamed(LaunchGuard::RejectedPath(), writeMark, false)) {
        return "the mark " + LaunchGuard::RejectedPath() + " could not be saved";
    }
    if (StagingFiles::Exists(KeptRecord()) && StagingFiles::Rename(KeptRecord(), StagedUpdate::LocalVersionPath()) != 0) {
        return "the kept record could not be put back: " + std::string(std::strerror(errno));
    }
    std::vector<std::string> all(note.kept);
    all.insert(all.end(), note.added.begin(), note.added.end());
    std::vector<std::string> folders;
    for (const auto& folder : StagingFiles::FoldersOf(cache, all)) {
        if (StagingFiles::IsFolder(folder)) folders.push_back(folder);
    }
    if (!StagingFiles::Flush({LaunchGuard::RejectedPath(), StagedUpdate::LocalVersionPath()}, folders)) {
        return "the returned files could not be flushed to storage";
    }
    // What left the cache goes first: a start killed in between runs the return again and
    // finds nothing left to do but this.
    StagingFiles::RemoveAside(returned);
    DropKept(true);
    return {};
}

// Why the kept record cannot be put back: it must be a version file of this app version.
std::string CheckKeptRecord(const std::string& appVersion) {
    std::string why;
    const auto bytes = ReadCapped(KeptRecord(), 4u * 1024 * 1024, why);
    if (!bytes) return why;  // none: put back already
    try {
        Framework::Version kept;
        kept.Decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (kept.version != appVersion) return "the kept record belongs to another app version";
    } catch (const std::exception& e) {
        return std::string("the kept record is no version file: ") + e.what();
    }
    return {};
}

}  // namespace

std::string LaunchGuard::KeptFolder() { return StagedUpdate::Folder() + "/previous"; }
std::string LaunchGuard::NotePath() { return KeptFolder() + "/launch.json"; }
std::string LaunchGuard::RejectedPath() { return Framework::FileConfig::LocalPath + "/.staging-rejected.json"; }
const std::string& LaunchGuard::blockedReason() { return Blocked(); }

std::string LaunchGuard::KeptFilesFolder() { return KeptFiles(); }

LaunchGuard::KeepPlan LaunchGuard::PlanKeep(const std::vector<std::string>& files, const engine::Json& entryNote) {
    KeepPlan plan;
    if (!KeepPrevious) return plan;
    const std::string appVersion = entryNote.at("appVersion").get<std::string>();
    std::string why;
    std::optional<Note> note = ReadNote(appVersion, why);
    const auto fail = [&plan](const std::string& reason) {
        DropKept(false);
        plan = KeepPlan();
        plan.warning = "the replaced files could not be kept (" + reason + "): this update has no way back";
        return plan;
    };
    if (!note) {
        // A kept folder without a usable note holds nothing of value: its moves come only
        // after an applying note, whose start finishes them.
        if (!why.empty()) plan.warning = "the kept content of an earlier update is dropped, its note is unusable: " + why.substr(0, 300);
        DropKept(false);
        std::error_code ec;
        std::filesystem::create_directories(KeptFolder(), ec);
        if (ec) return fail(KeptFolder() + ": " + ec.message());
        const auto record = ReadCapped(StagedUpdate::LocalVersionPath(), 4u * 1024 * 1024, why);
        if (!record) return fail("no local record to keep" + (why.empty() ? std::string() : ": " + why));
        const auto write = [&](int fd) { return ::write(fd, record->data(), record->size()) == static_cast<ssize_t>(record->size()); };
        if (!Framework::FileUtil::SaveFileStreamed(KeptRecord(), write, false)) return fail("the record could not be copied");
        plan.keptRecord = KeptRecord();
        note.emplace();
    } else {
        plan.prior = note->ToJson();
    }
    std::set<std::string> listed(note->kept.begin(), note->kept.end());
    listed.insert(note->added.begin(), note->added.end());
    for (const auto& rel : files) {
        if (listed.count(rel)) continue;  // its earlier version is kept already (or it was new then)
        if (StagingFiles::Exists(Framework::FileConfig::LocalPath + "/" + rel)) {
            plan.keepNow.push_back(rel);
            note->kept.push_back(rel);
        } else {
            note->added.push_back(rel);
        }
    }
    const std::int64_t index = entryNote.at("index").get<std::int64_t>();
    const engine::Json& entry = entryNote.at("entry");
    if (note->index != index || note->entry != entry) note->starts = 0;
    note->state = TrialState;
    note->index = index;
    note->appVersion = appVersion;
    note->entry = entry;
    plan.launch = note->ToJson();
    plan.keep = true;
    return plan;
}

bool LaunchGuard::WriteNote(const engine::Json& launch, bool durable) {
    const std::string text = engine::JsonText(launch);
    const auto write = [&](int fd) { return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()); };
    return Framework::FileUtil::SaveFileStreamed(NotePath(), write, durable);
}

void LaunchGuard::Restore(const engine::Json& prior) {
    if (prior.is_null() || !WriteNote(prior, true)) DropKept(false);
}

std::string LaunchGuard::CheckPlan(const engine::Json& launch, const std::vector<std::string>& keepNow, const std::vector<std::string>& files,
                                   const std::string& appVersion) {
    std::string why;
    const std::optional<Note> note = ParseNote(launch, appVersion, why);
    if (!note) return why;
    const std::set<std::string> kept(note->kept.begin(), note->kept.end());
    const std::set<std::string> updated(files.begin(), files.end());
    for (const auto& rel : keepNow) {
        if (!kept.count(rel) || !updated.count(rel)) return "\"" + Framework::DirectoryUnzipper::Printable(rel) + "\" is not a file of the update it keeps";
    }
    return {};
}

bool LaunchGuard::returnedThisStart() { return Returned(); }

LaunchGuard::StartState LaunchGuard::AtStart(const std::string& appVersion) {
    Blocked().clear();
    Returned() = false;
    const std::string announced = std::exchange(Announced(), std::string());
    std::string why;
    std::optional<Note> note = ReadNote(appVersion, why);
    if (!note) {
        if (!why.empty() || StagingFiles::Exists(KeptFolder())) {
            engine::Log::Warning(std::string(Who) + "the kept content of the last update is dropped, its note is unusable" +
                                 (why.empty() ? std::string() : ": " + why.substr(0, 300)));
            DropKept(true);
        }
        return StartState::Plain;
    }
    if (note->starts < MaxFailedStarts) return StartState::Trial;
    if (std::string bad = CheckKeptRecord(appVersion); !bad.empty()) {
        engine::Log::Warning(std::string(Who) + "the kept content of the last update is dropped: " + bad.substr(0, 300));
        DropKept(true);
        return StartState::Plain;
    }
    // A return that a start began already has moved files or the record back.
    bool resumed = !StagingFiles::Exists(KeptRecord());
    for (const auto& rel : note->kept) resumed = resumed || !StagingFiles::Exists(KeptFiles() + "/" + rel);
    // The failure seen in the run that just ended has said that the return begins.
    if (resumed || announced != note->version()) {
        engine::Log::Warning(std::string(Who) + (resumed ? "finishing the interrupted return from the update " + note->version()
                                                         : "the update " + note->version() + " failed " + std::to_string(note->starts) +
                                                               " starts in a row; returning to the content before it"));
    }
    if (const std::string error = Return(*note); !error.empty()) {
        Blocked() = error;
        engine::Log::Error(std::string(Who) + "the return from the update " + note->version() + " could not finish (" + error +
                           "); the next start finishes it, this one does not run Main");
        return StartState::Blocked;
    }
    // Reported through the error path: whoever published the update hears of it.
    engine::Log::Error(std::string(Who) + "the update " + note->version() +
                       " could not start twice and was rolled back; the app runs the content before it, and the update is not "
                       "fetched again until a newer one is listed");
    Returned() = true;
    return StartState::RolledBack;
}

bool LaunchGuard::BeginTrial() {
    std::string why;
    std::optional<Note> note = ReadNote(Core::Config::AppVersion, why);
    if (!note) return false;
    ++note->starts;
    if (!SaveNote(*note)) engine::Log::Warning(std::string(Who) + "the start on the update " + note->version() + " could not be counted");
    return true;
}

bool LaunchGuard::FailTrial(const std::string& why) {
    std::string unusable;
    std::optional<Note> note = ReadNote(Core::Config::AppVersion, unusable);
    if (!note) return false;
    const bool last = note->starts >= MaxFailedStarts;
    engine::Log::Warning(std::string(Who) + "the start on the update " + note->version() + " failed (" + why.substr(0, 300) + "), " +
                         std::to_string(note->starts) + " of " + std::to_string(MaxFailedStarts) +
                         (last ? "; returning to the content before it" : "; the next start tries it once more"));
    if (last) Announced() = note->version();
    return last;
}

void LaunchGuard::Prove() {
    std::string why;
    std::optional<Note> note = ReadNote(Core::Config::AppVersion, why);
    if (!note) return;
    engine::Log::Info(std::string(Who) + "the update " + note->version() + " started well; the content before it is dropped");
    DropKept(true);
    // The refusal stays while the proved content is older than the refused entry (the entries
    // before it, fetched again after the return); content of another app version or past it
    // ends it.
    std::string unreadable;
    bool keepMark = false;
    if (const auto bytes = ReadCapped(RejectedPath(), MaxMarkBytes, unreadable)) {
        try {
            const auto mark = engine::ParseJson(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
            keepMark = mark.at("appVersion").get<std::string>() == note->appVersion && mark.at("index").get<std::int64_t>() > note->index;
        } catch (const std::exception&) {
            keepMark = false;
        }
    }
    if (!keepMark) {
        std::error_code ec;
        std::filesystem::remove(RejectedPath(), ec);
    }
}

std::string LaunchGuard::Refused(const Framework::Version& latest) { return RefusedEntry(latest).version; }

LaunchGuard::Refusal LaunchGuard::RefusedEntry(const Framework::Version& latest) {
    std::string why;
    const auto bytes = ReadCapped(RejectedPath(), MaxMarkBytes, why);
    if (!bytes || latest.listResVersion.empty()) return {};
    try {
        const auto mark = engine::ParseJson(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
        const auto& last = *latest.listResVersion.back();
        if (mark.at("appVersion").get<std::string>() == latest.version &&
            mark.at("index").get<std::int64_t>() == static_cast<std::int64_t>(latest.listResVersion.size()) - 1 &&
            mark.at("version").get<std::string>() == last.version && mark.at("md5").get<std::string>() == last.md5) {
            return Refusal{static_cast<std::int64_t>(latest.listResVersion.size()) - 1, last.version};
        }
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string(Who) + "the mark of a refused update is unusable and is dropped: " + std::string(e.what()).substr(0, 200));
        std::error_code ec;
        std::filesystem::remove(RejectedPath(), ec);
    }
    return {};
}

}  // namespace ResUpdate
