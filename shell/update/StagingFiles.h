#pragma once
// File operations over the version cache and its staging folder, shared by the apply of an
// update (StagedUpdate) and the return to the content it replaced (LaunchGuard): flushing only
// the files and folders named, deleting folders in the background, and the checks that keep a
// path a note names inside its folder.
#include <string>
#include <vector>

namespace ResUpdate {

class StagingFiles {
public:
    // Prefix of the folders that are being deleted in the background (below the cache).
    static constexpr const char* RemovedPrefix = ".staging-old-";

    // Flushes files and folders (their entries) to storage: the writeback of every file is
    // started first, then all are waited for on a few threads side by side. False when one of
    // them fails. Never the whole file system.
    static bool Flush(const std::vector<std::string>& files, const std::vector<std::string>& folders);
    // The folders of files below root (paths relative to it), root itself included, deepest
    // first.
    static std::vector<std::string> FoldersOf(const std::string& root, const std::vector<std::string>& files);

    // Removes folder: renamed out of the way at once (below the cache, RemovedPrefix) and
    // deleted on a worker; what a killed run leaves of such a folder the next start deletes.
    static void RemoveAside(const std::string& folder);
    // Deletes folder (already out of the way) on a worker. Main thread.
    static void RemoveInBackground(const std::string& folder);
    // Waits until the folders being deleted in the background are gone.
    static void JoinRemovals();

    // Why the files (relative paths) cannot be moved below cache as they are (a symbolic link
    // or a file where a folder is needed, a folder where a file goes); empty when they can.
    static std::string CheckTargets(const std::string& cache, const std::vector<std::string>& files);
    // Why rel may not be taken from root: it must be a plain relative path (the rules of an
    // archived path) outside the app's own records, and lie in root under real folders (no
    // symbolic link on the way) as a regular file, or be gone from there. Empty when it may.
    static std::string CheckNotedFile(const std::string& root, const std::string& rel);
    static bool IsFolder(const std::string& path);
    static bool Exists(const std::string& path);
    // rename(2) through FileUtil's system calls (which tests replace to make steps fail).
    static int Rename(const std::string& from, const std::string& to);
    // Creates the missing folders of path's parent chain below root; those it made are
    // appended to created (outermost first) when it is given.
    static void CreateParents(const std::string& root, const std::string& path, std::vector<std::string>* created);
};

}  // namespace ResUpdate
