#include "shell/update/StagingFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/update/StagedUpdate.h"

namespace ResUpdate {

// Flushing to storage. Only the update's own files and folders are flushed, never the whole
// file system (which would wait for everything every other program wrote).

// Flushes files and folders (their entries) to storage: the writeback of every file is
// started first (sync_file_range), then all are waited for (fdatasync, fsync for a folder) on a
// few threads side by side, so that the disk works on all of them at once and they share
// their journal commits instead of waiting for one each. False when one of them fails.
bool StagingFiles::Flush(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    struct Target {
        int fd;
        bool folder;
    };
    std::vector<Target> targets;
    targets.reserve(files.size() + folders.size());
    bool ok = true;
    for (const auto& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            ok = false;
            continue;
        }
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        targets.push_back({fd, false});
    }
    for (const auto& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) ok = false;
        else targets.push_back({fd, true});
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto wait = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < targets.size();) {
            if ((targets[i].folder ? ::fsync(targets[i].fd) : ::fdatasync(targets[i].fd)) != 0) failed = true;
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(3, targets.size() / 2);
    try {
        for (std::size_t i = 0; i < wanted; ++i) helpers.emplace_back(wait);
    } catch (const std::system_error&) {
        // fewer helpers: this thread does the rest
    }
    wait();
    for (auto& helper : helpers) helper.join();
    for (const Target& t : targets) ::close(t.fd);
    return ok && !failed;
}

// The folders of files below root (paths relative to it), root itself included, deepest
// first.
std::vector<std::string> StagingFiles::FoldersOf(const std::string& root, const std::vector<std::string>& files) {
    std::vector<std::string> folders{root};
    for (const auto& rel : files) {
        for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
            folders.push_back(root + "/" + rel.substr(0, slash));
        }
    }
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size() || (a.size() == b.size() && a < b); });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

// Deletes folders on worker threads of their own: freeing the blocks of an archive of tens of
// megabytes takes tens of milliseconds that the frame cannot spare. A worker shares nothing;
// the update joins them when it finishes, and the process at its exit at the latest. Used from
// the main thread only.
namespace {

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

}  // namespace

void StagingFiles::RemoveInBackground(const std::string& folder) { Removals().Remove(folder); }
void StagingFiles::JoinRemovals() { Removals().JoinAll(); }

// Removes folder (the staging folder, or a part of it): it is renamed out of the way at once (a
// name the next download never uses) and deleted in the background; what a killed run leaves
// of such a folder is deleted by the next start (SweepRemovedStaging).
void StagingFiles::RemoveAside(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return;
    static std::atomic<unsigned> counter{0};
    const std::string removed = Framework::FileConfig::LocalPath + "/" + RemovedPrefix + std::to_string(::getpid()) + "-" +
                                std::to_string(counter.fetch_add(1));
    std::filesystem::rename(folder, removed, ec);
    if (ec) {
        std::filesystem::remove_all(folder, ec);
        return;
    }
    Removals().Remove(removed);
}

// Why the files cannot be moved below cache as they are (a symbolic link or a file where a
// folder is needed, a folder where a file goes); empty when they can.
std::string StagingFiles::CheckTargets(const std::string& cache, const std::vector<std::string>& files) {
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

bool StagingFiles::IsFolder(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why rel, a file of the tree that a note names, may not be moved from tree into cache: it must
// be a plain relative path (the rules of an archived path) outside the app's own records, and
// lie in tree under real folders (no symbolic link on the way) as a regular file, or be gone
// from there (moved already). The cache side is checked by CheckTargets. Empty when it may.
std::string StagingFiles::CheckNotedFile(const std::string& tree, const std::string& rel) {
    const std::string archived = "/" + rel;
    if (std::string reason = Framework::DirectoryUnzipper::CheckEntryPath(archived); !reason.empty()) {
        return "\"" + Framework::DirectoryUnzipper::Printable(rel) + "\": " + reason;
    }
    if (std::string reason = StagedUpdate::CheckReservedName(archived); !reason.empty()) return reason;
    std::string path = tree;
    for (std::size_t from = 0;;) {
        const std::size_t end = std::min(rel.find('/', from), rel.size());
        path += "/" + rel.substr(from, end - from);
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return {};
            return path + ": " + std::strerror(errno);
        }
        if (end == rel.size()) return S_ISREG(st.st_mode) ? std::string() : path + " is no regular file";
        if (!S_ISDIR(st.st_mode)) return path + " is no folder";
        from = end + 1;
    }
}

int StagingFiles::Rename(const std::string& from, const std::string& to) { return Framework::FileUtil::Calls().rename(from.c_str(), to.c_str()); }

bool StagingFiles::Exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// Creates the missing folders of path's parent chain below root; those it made are appended to
// created (outermost first) when it is given.
void StagingFiles::CreateParents(const std::string& root, const std::string& path, std::vector<std::string>* created) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (created) {
        std::vector<std::string> missing;
        for (std::string p = parent; p.size() > root.size() && !Exists(p); p = std::filesystem::path(p).parent_path().string()) {
            missing.push_back(p);
        }
        created->insert(created->end(), missing.rbegin(), missing.rend());
    }
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
}

}  // namespace ResUpdate
