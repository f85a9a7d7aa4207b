#pragma once
// The crash-safe apply of one resource update to the version cache, and the staging folder it
// works in (<version cache>/.staging). No start runs on a cache that holds part of an update:
//
//   1. Stage: the verified download (partial.qba) takes its final name (archive.qba) and a
//      note naming its entry is saved beside it (entry.json).
//   2. Unpack: into a tree beside the archive (.staging/tree), on the extractor's worker, the
//      writeback of each file started as soon as it is written; the cache is not touched. A
//      failure removes the tree.
//   3. Put in place, on a worker: the tree's files and folders are flushed to storage (only
//      they: never the whole file system), the note "applying.json" (the entry and the list of
//      the tree's files, and the plan of what is kept: LaunchGuard::PlanKeep) is saved
//      durably, each file is moved into the cache by rename (the one it replaces moved aside
//      first, so that a storage error half way can put the cache back as it was: into the kept
//      state when it is kept, else into "old"), and the cache folders that took them are
//      flushed with the kept state's note. The staged archive, never flushed, is then deleted
//      in the background.
//   4. Record: the entry is appended to the local version file (an atomic, durable save) and
//      what the apply left in the staging folder is removed, but for the kept state (until a
//      start on the new content proves good: LaunchGuard); a partial download of the next
//      entry stays.
//
// A start that finds an applying note finishes its moves (a file already moved is skipped) and
// records the entry; one that finds a staged archive without a note unpacks it again (Resume).
// Nothing on disk is trusted: every file an applying note names is checked to lie in the tree
// and to go below the cache, outside the app's own records, before anything is moved; a note
// that fails the check is dropped with a warning.
// A staging folder that is cleared whole is renamed aside at once and deleted on a worker; the
// next start deletes what a killed run left of such folders.
//
// Main thread, except the work of steps 2 and 3, which runs on workers that share nothing but
// their done flags with it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "shell/res/DirectoryUnzipper.h"
#include "shell/update/Version.h"

namespace ResUpdate {

class StagedUpdate {
public:
    // Paths below FileConfig::LocalPath as it is at the call.
    static std::string Folder();               // the staging folder
    static std::string PartialArchivePath();   // the download in progress
    static std::string PartialNotePath();      // what lets the next start continue it
    static std::string LocalVersionPath();     // the local version file

    // Why an archive entry (its path as archived, "/a/b") may not be written to the version
    // cache: its first component is one of the app's own records there (the local version file
    // "version.txt" and its save's side files ".version.txt...", the staging folder ".staging"
    // and the cleared ones ".staging-old-..."). Empty when it may. An archive holding such an
    // entry is refused whole, and so are files of that name in a note.
    static std::string CheckReservedName(std::string_view path);

    // Finishes an update that a start left half done: when the staging folder holds an
    // applying note, finishes its moves and records its entry (when it follows local); else,
    // when it holds a verified archive for the entry right after the last one recorded in
    // local, unpacks it again, records the entry (local is updated and saved) and clears the
    // folder. A staged archive of an entry that is already recorded, or that does not follow
    // local, is removed. Returns true when an entry was applied.
    static bool Resume(Framework::Version& local);

    // Records entry as applied: appended to local and saved durably, Config::ResVersion set.
    // False when the save fails (the entry is then taken back out of local).
    static bool Record(Framework::Version& local, const std::shared_ptr<Framework::ResVersion>& entry);

    // Removes a staged archive and its note (the partial download stays).
    static void DropStaged();
    // After a failure: clears the staging folder, unless moves into the cache were begun
    // (an applying note is there), which the next start finishes.
    static void Abandon();
    // Waits until the staging folders that were cleared are deleted. The update waits for
    // them when it completes; whoever walks the version cache before that calls this first.
    static void JoinRemovals();

    // The apply of one entry: entry is the index-th of the version file of appVersion.
    StagedUpdate(std::int64_t index, std::string appVersion, std::shared_ptr<Framework::ResVersion> entry);
    // Stops an unpacking (after the file it writes) and waits for a put-in-place worker.
    ~StagedUpdate();
    StagedUpdate(const StagedUpdate&) = delete;
    StagedUpdate& operator=(const StagedUpdate&) = delete;

    // Steps 1 and 2: stages the verified partial download and starts unpacking it. Empty when
    // begun, else why not.
    std::string Begin();

    enum class State { Running, Done, Failed };
    // Advances the apply, once per frame: starts the put-in-place worker when the unpacking is
    // done. Done when the files are in place (Record follows), Failed with error() set.
    State Poll();
    const std::string& error() const { return _error; }

    // Step 4: records the entry in local and clears what the apply left. False when the
    // record could not be saved (the applying note stays: the next start records the entry).
    bool Record(Framework::Version& local);

private:
    // Steps 3 on the calling thread; the result with whether the moves were begun.
    struct Commit {
        std::string error;
        bool begun = false;
        std::string warning;  // why what the moves replaced could not be kept (the update stands)
    };
    static Commit PutInPlace(const std::string& noteText);
    static std::string NoteText(std::int64_t index, const std::string& appVersion, const Framework::ResVersion& entry);
    static bool RollForward(Framework::Version& local);
    static void ClearApplied();

    std::int64_t _index;
    std::string _appVersion;
    std::shared_ptr<Framework::ResVersion> _entry;
    std::unique_ptr<Framework::DirectoryUnzipper> _unzipper;
    struct Worker {
        std::thread thread;
        std::string error;              // why the files could not be put in place; written before done
        std::string warning;            // why the replaced files could not be kept; written before done
        std::atomic<bool> done{false};  // set (release) by the worker last
    };
    std::unique_ptr<Worker> _worker;
    std::string _error;
    State _state = State::Running;
};

}  // namespace ResUpdate
