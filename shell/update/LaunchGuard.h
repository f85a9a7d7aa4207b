#pragma once
// Launch rollback: an applied update keeps what it replaced until a start on its content has
// proved good, and two starts on it that fail return the cache and the local record to the
// kept state.
//
// The kept state lives beside the record, in <version cache>/.staging/previous:
//   version.txt   the local record as it was before the first update not yet proved;
//   files/...     the files those updates replaced (their paths in the cache);
//   launch.json   the note: the newest entry applied, the files kept and the files the updates
//                 added, and the starts counted on the new content ("state": "trial").
// There is at most one kept state: an update applied on top of one that is not proved yet adds
// to it (a file kept once stays as it was before the first of them).
//
// A start on new content counts itself in the note (a durable save) right before Main.lua
// runs. It has proved good when Main returned without raising and the app then lived
// Config::LaunchProofSecond seconds on the frame loop's clock, or ended normally (it quit, its
// frame limit, a stop signal): the kept state is dropped. A start that fails (Main.lua does
// not load, Main raises, the process dies before the proof) leaves its count; the next start
// tries once more, and when that fails too, the return runs before anything reads the cache
// (at once in the same run when the failure was seen there: the app starts again):
//   1. each kept file is moved back by rename, each added file removed;
//   2. the update is marked refused (<version cache>/.staging-rejected.json), so that it is
//      not fetched again until the server lists a newer one (the entries before it are
//      fetched again as usual: they go on trial of their own);
//   3. the kept record is renamed over the local record;
//   4. all of it is flushed to storage at once (the mark, the record, the cache folders);
//   5. the kept state and its note are removed.
// The note's two counted starts are what decides the return: any start that finds the note
// runs it all again (each step is skipped when done), so a return that cannot finish (a full
// disk, a failed rename) or is killed keeps its note and is finished by the next start, and
// no start runs Main on a cache that holds a mix of the two contents (that start ends before
// Main).
//
// Nothing on disk is trusted: the note is capped in size and every path it names must be a
// plain relative path outside the app's own records, lie under the kept folder as a regular
// file (or be moved already) and go below the cache with no symbolic link or file in the way;
// a note that fails is dropped with a warning and nothing is moved.
//
// Main thread, except PlanKeep, WriteNote and Restore, which the apply's worker runs (they touch
// only files).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "shell/update/Version.h"

namespace ResUpdate {

class LaunchGuard {
public:
    // Starts on new content that may fail before the return to the kept state.
    static constexpr std::int64_t MaxFailedStarts = 2;
    // The largest note and refusal mark read back.
    static constexpr std::uintmax_t MaxNoteBytes = 16u * 1024 * 1024;
    static constexpr std::uintmax_t MaxMarkBytes = 64u * 1024;
    // Whether applying an update keeps what it replaces (benchmarks compare the apply without).
    static inline bool KeepPrevious = true;

    static std::string KeptFolder();    // <version cache>/.staging/previous
    static std::string NotePath();      // its note
    static std::string RejectedPath();  // the mark of the update returned from

    // The apply of the entry described by entryNote ({"index", "appVersion", "entry"}), whose
    // files (relative paths) are about to be moved into the cache: which of them replace a
    // file whose earlier version is to be kept (keepNow: moved aside into the kept folder
    // rather than the backup), and the kept state's note once they are there (launch). A new
    // kept state begins with a copy of the local record (keptRecord, written without a flush:
    // the apply flushes it with its own files). The apply saves the plan in its applying note
    // before the first move and writes launch (WriteNote) then, so that a start that finishes
    // the moves finishes the kept state too. Nothing is kept when KeepPrevious is off or the
    // state cannot be kept (warning says why, and an earlier kept state is dropped whole:
    // the update has no way back, but no later return can mix two contents).
    struct KeepPlan {
        bool keep = false;
        engine::Json launch;
        std::vector<std::string> keepNow;
        engine::Json prior;      // the kept state's note before this apply (null: none)
        std::string keptRecord;  // the copy of the record to flush, or empty
        std::string warning;
    };
    static KeepPlan PlanKeep(const std::vector<std::string>& files, const engine::Json& entryNote);
    // Saves the kept state's note (durable: flushed to storage before it returns).
    static bool WriteNote(const engine::Json& launch, bool durable);
    // After an apply was put back: the note before it (prior) is saved again, or with none the
    // kept state is dropped.
    static void Restore(const engine::Json& prior);
    // Why the plan an applying note carries may not be acted on (the note's checks, and every
    // file of keepNow kept by it and a file of the update); empty when it may.
    static std::string CheckPlan(const engine::Json& launch, const std::vector<std::string>& keepNow, const std::vector<std::string>& files,
                                 const std::string& appVersion);
    static std::string KeptFilesFolder();  // the kept files, below KeptFolder

    enum class StartState {
        Plain,       // no kept state: the content has proved good
        Trial,       // new content that has not proved good yet
        RolledBack,  // the return ran: the cache and the record are the kept ones
        Blocked,     // the return could not finish (blockedReason): no Main in this run
    };
    // The start's first look (the app version's cache set up), once an interrupted apply is finished and before anything reads
    // the cache: runs (or finishes) the return when it is due. After RolledBack the local
    // record on disk has changed and is read again by the caller.
    static StartState AtStart(const std::string& appVersion);
    static const std::string& blockedReason();

    // The hand-over, right before Main.lua runs: counts this start on new content. True when
    // the content is on trial.
    static bool BeginTrial();
    // The start on trial failed (why, for the log). True when it was the last try: the return
    // runs at the next start, which the caller begins at once when it can.
    static bool FailTrial(const std::string& why);
    // The start on trial proved good: the kept state is dropped, and so is the refusal mark
    // once the proved content reaches past the refused entry.
    static void Prove();

    // The update returned from, when latest still lists it as its newest entry (same index,
    // version text and MD5; nothing newer is listed): its index in latest and its version
    // text. The entries before it are fetched as usual; a newer entry lifts the refusal.
    struct Refusal {
        std::int64_t index = -1;  // -1: nothing is refused
        std::string version;
    };
    static Refusal RefusedEntry(const Framework::Version& latest);
    // RefusedEntry's version text (empty: nothing is refused).
    static std::string Refused(const Framework::Version& latest);
    // Whether this start is the one that returned from an update (AtStart said RolledBack):
    // the refusal is said once, by the return's own lines.
    static bool returnedThisStart();
};

}  // namespace ResUpdate
