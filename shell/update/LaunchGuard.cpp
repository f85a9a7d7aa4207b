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
constexpr const char* ReturnState = "return";

std::string KeptFiles() { return LaunchGuard::KeptFolder() + "/files"; }
std::string KeptRecord() { return LaunchGuard::KeptFolder() + "/version.txt"; }

std::string& Blocked() {
    static std::string reason;
    return reason;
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
    if (note.state != TrialState && note.state != ReturnState) return "the state \"" + note.state.substr(0, 20) + "\" is unknown";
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
std::optional<Note> ReadNote(const std::string& appVersion, std::string& why) {
    const auto bytes = ReadCapped(LaunchGuard::NotePath(), LaunchGuard::MaxNoteBytes, why);
    if (!bytes) return std::nullopt;
    Note note;
    try {
        const auto json = engine::ParseJson(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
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

int Unlink(const std::string& path) { return Framework::FileUtil::Calls().unlink(path.c_str()); }

// Steps 2 to 5 of the return; empty when it is done, else why it stopped (the note stays).
std::string Return(const Note& note) {
    const std::string cache = Framework::FileConfig::LocalPath;
    for (const auto& rel : note.kept) {
        const std::string from = KeptFiles() + "/" + rel;
        if (!StagingFiles::Exists(from)) continue;  // moved back already
        StagingFiles::CreateParents(cache, cache + "/" + rel, nullptr);
        if (StagingFiles::Rename(from, cache + "/" + rel) != 0) return "/" + rel + " could not be moved back: " + std::strerror(errno);
    }
    for (const auto& rel : note.added) {
        const std::string path = cache + "/" + rel;
        if (!StagingFiles::Exists(path)) continue;
        if (Unlink(path) != 0 && errno != ENOENT) return "/" + rel + " could not be removed: " + std::strerror(errno);
        RemoveEmptyParents(rel);
    }
    std::vector<std::string> all(note.kept);
    all.insert(all.end(), note.added.begin(), note.added.end());
    std::vector<std::string> folders;
    for (const auto& folder : StagingFiles::FoldersOf(cache, all)) {
        if (StagingFiles::IsFolder(folder)) folders.push_back(folder);
    }
    if (!StagingFiles::Flush({}, folders)) return "the cache folders could not be flushed to storage";
    engine::Json mark{{"index", note.index}, {"appVersion", note.appVersion}, {"version", note.version()},
                      {"md5", note.entry.value("md5", "")}};
    if (!Framework::FileUtil::SaveFile(LaunchGuard::RejectedPath(), engine::JsonText(mark))) {
        return "the mark " + LaunchGuard::RejectedPath() + " could not be saved";
    }
    if (StagingFiles::Exists(KeptRecord())) {
        if (StagingFiles::Rename(KeptRecord(), StagedUpdate::LocalVersionPath()) != 0) {
            return "the kept record could not be put back: " + std::string(std::strerror(errno));
        }
        if (!StagingFiles::Flush({}, {cache})) return "the cache folder could not be flushed to storage";
    }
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

std::string LaunchGuard::Keep(const std::vector<std::string>& files, const std::string& backup, const engine::Json& entryNote) {
    if (!KeepPrevious) return {};
    std::string why;
    const std::string appVersion = entryNote.at("appVersion").get<std::string>();
    std::optional<Note> note = ReadNote(appVersion, why);
    const auto fail = [](std::string reason) {
        DropKept(false);
        return "the replaced files could not be kept (" + reason + "): this update has no way back";
    };
    if (!note && !why.empty()) {
        DropKept(false);  // an unusable note keeps nothing: the state starts anew
    }
    if (note && note->state != TrialState) return fail("a return to them has begun");
    std::error_code ec;
    if (!note) {
        std::filesystem::remove_all(KeptFolder(), ec);
        std::filesystem::create_directories(KeptFolder(), ec);
        if (ec) return fail(KeptFolder() + ": " + ec.message());
        const auto record = ReadCapped(StagedUpdate::LocalVersionPath(), 4u * 1024 * 1024, why);
        if (!record) return fail("no local record to keep" + (why.empty() ? std::string() : ": " + why));
        if (!Framework::FileUtil::SaveFile(KeptRecord(), *record)) return fail("the record could not be copied");
        note.emplace();
    }
    const std::set<std::string> listed = [&] {
        std::set<std::string> s(note->kept.begin(), note->kept.end());
        s.insert(note->added.begin(), note->added.end());
        return s;
    }();
    std::vector<std::string> moved;
    for (const auto& rel : files) {
        if (listed.count(rel)) continue;  // its earlier version is kept already (or it was new then)
        const std::string aside = backup + "/" + rel;
        const std::string kept = KeptFiles() + "/" + rel;
        if (StagingFiles::Exists(aside)) {
            StagingFiles::CreateParents(KeptFolder(), kept, nullptr);
            if (StagingFiles::Rename(aside, kept) != 0) return fail("/" + rel + ": " + std::strerror(errno));
            moved.push_back(rel);
            note->kept.push_back(rel);
        } else if (StagingFiles::Exists(kept)) {
            note->kept.push_back(rel);  // moved by a start that was killed before its note
        } else {
            note->added.push_back(rel);
        }
    }
    if (!moved.empty() && !StagingFiles::Flush({}, StagingFiles::FoldersOf(KeptFiles(), moved))) return fail("the kept files could not be flushed");
    const std::int64_t index = entryNote.at("index").get<std::int64_t>();
    const engine::Json& entry = entryNote.at("entry");
    // A start finishing the apply of the entry noted already counts on.
    if (note->index != index || note->entry != entry) note->starts = 0;
    note->state = TrialState;
    note->index = index;
    note->appVersion = appVersion;
    note->entry = entry;
    if (!SaveNote(*note)) return fail("the note could not be saved");
    return {};
}

LaunchGuard::StartState LaunchGuard::AtStart(const std::string& appVersion) {
    Blocked().clear();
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
    if (note->state == TrialState && note->starts < MaxFailedStarts) return StartState::Trial;
    if (std::string bad = CheckKeptRecord(appVersion); !bad.empty()) {
        engine::Log::Warning(std::string(Who) + "the kept content of the last update is dropped: " + bad.substr(0, 300));
        DropKept(true);
        return StartState::Plain;
    }
    if (note->state != ReturnState) {
        engine::Log::Warning(std::string(Who) + "the update " + note->version() + " failed " + std::to_string(note->starts) +
                             " starts in a row; returning to the content before it");
        note->state = ReturnState;
        if (!SaveNote(*note)) {
            Blocked() = "the note " + NotePath() + " could not be saved";
            engine::Log::Error(std::string(Who) + "the return from the update " + note->version() + " could not begin: " + Blocked());
            return StartState::Blocked;
        }
    } else {
        engine::Log::Warning(std::string(Who) + "finishing the interrupted return from the update " + note->version());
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
    return StartState::RolledBack;
}

bool LaunchGuard::BeginTrial() {
    std::string why;
    std::optional<Note> note = ReadNote(Core::Config::AppVersion, why);
    if (!note || note->state != TrialState) return false;
    ++note->starts;
    if (!SaveNote(*note)) engine::Log::Warning(std::string(Who) + "the start on the update " + note->version() + " could not be counted");
    return true;
}

bool LaunchGuard::FailTrial(const std::string& why) {
    std::string unusable;
    std::optional<Note> note = ReadNote(Core::Config::AppVersion, unusable);
    if (!note || note->state != TrialState) return false;
    const bool last = note->starts >= MaxFailedStarts;
    engine::Log::Warning(std::string(Who) + "the start on the update " + note->version() + " failed (" + why.substr(0, 300) + "), " +
                         std::to_string(note->starts) + " of " + std::to_string(MaxFailedStarts) +
                         (last ? "; returning to the content before it" : "; the next start tries it once more"));
    return last;
}

void LaunchGuard::Prove() {
    std::string why;
    std::optional<Note> note = ReadNote(Core::Config::AppVersion, why);
    if (!note || note->state != TrialState) return;
    engine::Log::Info(std::string(Who) + "the update " + note->version() + " started well; the content before it is dropped");
    DropKept(true);
    std::error_code ec;
    std::filesystem::remove(RejectedPath(), ec);
}

std::string LaunchGuard::Refused(const Framework::Version& latest) {
    std::string why;
    const auto bytes = ReadCapped(RejectedPath(), MaxMarkBytes, why);
    if (!bytes || latest.listResVersion.empty()) return {};
    try {
        const auto mark = engine::ParseJson(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
        const auto& last = *latest.listResVersion.back();
        if (mark.at("appVersion").get<std::string>() == latest.version &&
            mark.at("index").get<std::int64_t>() == static_cast<std::int64_t>(latest.listResVersion.size()) - 1 &&
            mark.at("version").get<std::string>() == last.version && mark.at("md5").get<std::string>() == last.md5) {
            return last.version;
        }
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string(Who) + "the mark of a refused update is unusable and is dropped: " + std::string(e.what()).substr(0, 200));
        std::error_code ec;
        std::filesystem::remove(RejectedPath(), ec);
    }
    return {};
}

}  // namespace ResUpdate
