/*
 * Gathers the file work of the shell: path handling, folder operations, the lookup of resources
 * across storage locations, saving, Base64 and textures. The lookups read FileConfig's fields
 * afresh on each call. Saves all end in WriteFileAtomically, which fills a hidden side file and
 * renames it over the target, while a lock on the folder tells running saves from the remains of
 * dead ones. Saves report failure by returning false with a text per thread, whereas the folder
 * and read functions raise engine errors.
 */
#include "shell/res/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "shell/res/FileConfig.h"

namespace fs = std::filesystem;

namespace Framework {

namespace {

// An empty prefix matches every text, so an addon prefix set to empty in FileConfig opens the
// shared storage to every name.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

[[noreturn]] void ThrowIO(const std::string& what, const std::string& path, const std::error_code& ec) {
    throw engine::IOError(what + " \"" + path + "\": " + ec.message());
}

// Runs a std::filesystem call and turns its failure into engine::IOError naming the path.
template <class F>
auto Guard(const char* what, const std::string& path, F&& f) -> decltype(f()) {
    // Only file-system errors are translated. Anything else, such as running out of memory, passes
    // through as it is.
    try {
        return f();
    } catch (const fs::filesystem_error& e) {
        ThrowIO(what, path, e.code());
    }
}

// A path that cannot be examined counts as no folder, and a link to a folder counts as one.
bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// These wrappers give each call a fixed signature that fits the table; ::open itself takes a
// variable argument list.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t RealWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int RealFsync(int fd) { return ::fsync(fd); }
int RealClose(int fd) { return ::close(fd); }
int RealRename(const char* from, const char* to) { return ::rename(from, to); }
int RealLink(const char* from, const char* to) { return ::link(from, to); }
int RealUnlink(const char* path) { return ::unlink(path); }

// Filled by position, so the order here must follow the order of the members in SystemCalls.
constexpr FileUtil::SystemCalls kRealCalls{RealOpen, RealWrite, RealFsync, RealClose, RealRename, RealLink, RealUnlink};

std::atomic<unsigned> g_tempCounter{0};

// A name next to base that nobody else uses at this moment: pid and a process-wide counter.
std::string SideName(const std::string& dir, const std::string& base, const char* tag) {
    // The root is turned into an empty text to avoid "//". For "/data", "a.zip" and ".tmp-",
    // process 812 gets "/data/.a.zip.tmp-812-0" on its first call. The side file must share the
    // target's folder, because rename and link do not work across file systems. IsSideFileName has
    // to recognise whatever is built here.
    std::string d = dir == "/" ? std::string() : dir;
    return d + "/." + base + tag + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter.fetch_add(1));
}

// Each tag is five characters long, and IsSideFileName skips exactly five to reach the digits. A
// tag of another length needs a change there too.
constexpr const char* kSideTags[] = {".tmp-", ".old-"};

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Deletes the side files in the folder open as dirFd, whose lock the caller holds exclusively
// (with sweepHere false it only looks into the folders below).
std::size_t SweepLocked(int dirFd, const std::string& dir, bool recursive, bool sweepHere = true) {
    // The folder is opened a second time because closedir closes the descriptor it was given.
    // Listing through dirFd itself would close the caller's descriptor and drop the lock with it.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return 0;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return 0;
    }
    std::size_t removed = 0;
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        // Some file systems leave the type out of the listing. The lookup does not follow links,
        // so a link is neither deleted nor entered.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        // Only noted here and visited after closedir, so the listing descriptors do not pile up
        // with the depth of the tree.
        if (type == DT_DIR) {
            if (recursive) folders.push_back(name);
        } else if (sweepHere && type == DT_REG && FileUtil::IsSideFileName(name)) {
            if (::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
        }
    }
    ::closedir(d);
    // Goes through SweepSideFiles and not through this function, because each folder below has a
    // lock of its own that must be tried first.
    for (const auto& f : folders) removed += FileUtil::SweepSideFiles(dir == "/" ? "/" + f : dir + "/" + f, true);
    return removed;
}

// Takes the folder's save lock: exclusive when no other save runs there (and then sweeps the
// stale side files first), shared in any case for the save itself. A file system without
// locks saves without sweeping.
void LockForSave(int dirFd, const std::string& dir) {
    // Saves hold the lock shared while they run. Getting it exclusively, without waiting, shows
    // that no other save is active here, so side files found now have no living owner. Sweeping
    // without that proof could delete the temporary file of a running save.
    if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) SweepLocked(dirFd, dir, false);
    // Turns the exclusive lock into a shared one, or waits while another process sweeps. Only an
    // interruption is retried; any other error ends the loop and the save goes on without a lock.
    while (::flock(dirFd, LOCK_SH) != 0 && errno == EINTR) {
    }
}

// A character's position is its 6-bit value. The decode table is derived from this text, so both
// directions stay in step.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
    std::array<std::int8_t, 256> t{};
    // Marks every character as invalid before the 64 digits are entered. The padding sign "="
    // stays at -1 as well.
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kBase64Decode = MakeDecodeTable();

bool IsBase64Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// ---- paths ----------------------------------------------------------------------------------

std::string FileUtil::GetUniformPath(const std::string& path) {
    // Swaps characters one for one, so the length never changes. DirectoryZipper depends on that
    // when it cuts the source's length off a path.
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// "a/b.txt" gives "a" and "/b.txt" gives "/". A bare "b.txt" gives an empty text and not ".".
std::string FileUtil::GetFileDirectory(const std::string& path) {
    const std::string uniform = GetUniformPath(path);
    const auto slash = uniform.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";  // a file directly below the root
    return uniform.substr(0, slash);
}

// A second part that begins with "/" is taken as absolute and replaces the first one entirely.
std::string FileUtil::Join(const std::string& a, const std::string& b) {
    if (a.empty() || StartsWith(b, "/")) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

// ---- directories and files ------------------------------------------------------------------

void FileUtil::CreateFileDirectory(const std::string& path) {
    // Works on everything before the last slash, so "a/b/" creates "a/b". A bare file name is
    // refused, which also means that a save needs a path with a folder in it.
    const std::string uniform = GetUniformPath(path);
    const auto slash = uniform.rfind('/');
    if (slash == std::string::npos)
        throw engine::ArgumentError("path has no directory part: \"" + path + "\"");
    const std::string dir = slash == 0 ? "/" : uniform.substr(0, slash);
    if (IsDirectory(dir)) return;
    Guard("cannot create directory", dir, [&] { fs::create_directories(dir); });
}

// With force an existing folder is deleted with its contents and made anew; without it, an
// existing folder is left as it is.
void FileUtil::CreateDirectory(const std::string& path, bool force) {
    if (path.empty()) throw engine::ArgumentError("empty directory path");
    if (force && IsDirectory(path)) Guard("cannot delete directory", path, [&] { fs::remove_all(path); });
    if (IsDirectory(path)) return;
    Guard("cannot create directory", path, [&] {
        std::error_code ec;
        fs::create_directories(path, ec);
        // create_directories reports an existing non-directory as success on some versions.
        if (!ec && !fs::is_directory(path, ec)) ec = std::make_error_code(std::errc::not_a_directory);
        // Thrown inside the guarded call so that this failure, too, reaches the caller as
        // engine::IOError naming the path.
        if (ec) throw fs::filesystem_error("create_directories", path, ec);
    });
}

void FileUtil::DeleteDirectory(const std::string& path) {
    if (!IsDirectory(path)) return;
    Guard("cannot delete directory", path, [&] { fs::remove_all(path); });
}

void FileUtil::DeleteFile(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    // Looks at the name itself and not at what a link points to. A dangling link, or a link to a
    // folder, is therefore removed as a file, while real folders are left alone.
    const auto st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st)) return;
    Guard("cannot delete file", path, [&] { fs::remove(path); });
}

bool FileUtil::ExistsFile(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Merges into dest: files of the same name are overwritten and other files there stay. Folders are
// created only on behalf of a file, so an empty source folder leaves no trace in dest.
void FileUtil::CopyDirectory(const std::string& source, const std::string& dest) {
    // Sub-directories first, then files, each in the order the file system lists them.
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    Guard("cannot list directory", source, [&] {
        for (const auto& entry : fs::directory_iterator(source)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory())
                dirs.push_back(name);
            else if (entry.is_regular_file())
                files.push_back(name);
        }
    });
    for (const auto& n : dirs) CopyDirectory(source + "/" + n, dest + "/" + n);
    for (const auto& n : files) {
        const std::string from = source + "/" + n;
        const std::string to = dest + "/" + n;
        CreateFileDirectory(to);
        Guard("cannot copy file", from, [&] { fs::copy_file(from, to, fs::copy_options::overwrite_existing); });
    }
}

// ---- locations ------------------------------------------------------------------------------

std::string FileUtil::GetBundleFilePath(const std::string& bundleName) {
    // The version cache wins over the other places. The shared storage is asked only for names
    // with the addon prefix. The package path is returned without a test, so a result does not
    // prove that the file exists.
    std::string path = Join(FileConfig::LocalResPath, bundleName);
    if (ExistsFile(path)) return path;
    if (StartsWith(bundleName, FileConfig::AddonResPrefix)) {
        path = Join(FileConfig::LocalShareResPath, bundleName);
        if (ExistsFile(path)) return path;
    }
    return Join(FileConfig::AppResPath, bundleName);
}

// Searches in the same order as GetBundleFilePath, but tests the disk path and returns the
// matching URL. The path and URL fields of FileConfig must therefore describe the same places.
std::string FileUtil::GetFileUrl(const std::string& fileName) {
    if (ExistsFile(Join(FileConfig::LocalPath, fileName))) return GetLocalFileUrl(fileName);
    if (StartsWith(fileName, FileConfig::AddonFilePrefix) && ExistsFile(Join(FileConfig::LocalSharePath, fileName)))
        return GetLocalShareFileUrl(fileName);
    return GetAppFileUrl(fileName);
}

std::string FileUtil::GetLocalFileUrl(const std::string& fileName) { return Join(FileConfig::LocalFileUrl, fileName); }
std::string FileUtil::GetLocalShareFileUrl(const std::string& fileName) { return Join(FileConfig::LocalShareFileUrl, fileName); }
std::string FileUtil::GetAppFileUrl(const std::string& fileName) { return Join(FileConfig::AppFileUrl, fileName); }
std::string FileUtil::GetLocalFilePath(const std::string& fileName) { return Join(FileConfig::LocalPath, fileName); }
std::string FileUtil::GetLocalShareFilePath(const std::string& fileName) { return Join(FileConfig::LocalSharePath, fileName); }

// ---- saving ---------------------------------------------------------------------------------

FileUtil::SystemCalls& FileUtil::Calls() {
    // Handed out by reference so that single calls can be replaced. The table is shared by all
    // threads and has no lock, so it should be changed only while no save is running.
    static SystemCalls calls = kRealCalls;
    return calls;
}

void FileUtil::ResetSystemCalls() { Calls() = kRealCalls; }

namespace {

// One text per thread, so a save on another thread cannot overwrite the reason before the caller
// reads it.
thread_local std::string t_lastSaveError;

// A save that failed with the system's error err (0: the content could not be written, and
// the system named no reason).
bool Failed(int err) {
    // The result is always false, which lets a failing step end with "return Failed(err)".
    t_lastSaveError = err != 0 ? std::strerror(err) : "the content could not be written";
    return false;
}

}  // namespace

const std::string& FileUtil::LastSaveError() { return t_lastSaveError; }

bool FileUtil::SaveFile(const std::string& fileName, const std::string& content) {
    return SaveFile(fileName, engine::Bytes(content.begin(), content.end()));
}

// Unlike SaveFileStreamed, this turns exceptions into false and keeps their text for
// LastSaveError. The last argument asks for the durable form of the save.
bool FileUtil::SaveFile(const std::string& fileName, const engine::Bytes& data) {
    try {
        return WriteFileAtomically(fileName, [&](int fd) {
            const SystemCalls& sys = Calls();
            const auto* p = reinterpret_cast<const char*>(data.data());
            std::size_t left = data.size();
            while (left > 0) {
                const ssize_t n = sys.write(fd, p, left);
                if (n < 0 && errno == EINTR) continue;
                // A count above what was offered would make left wrap around to a huge number, so
                // it is treated as a failure, just like a write of nothing.
                if (n <= 0 || static_cast<std::size_t>(n) > left) return false;
                p += n;
                left -= static_cast<std::size_t>(n);
            }
            return true;
        }, true);
    } catch (const std::exception& e) {
        t_lastSaveError = e.what();
        return false;
    }
}

// An exception thrown by fill reaches the caller here, after the temporary file has been removed.
bool FileUtil::SaveFileStreamed(const std::string& fileName, const std::function<bool(int fd)>& fill, bool durable) {
    return WriteFileAtomically(fileName, fill, durable);
}

// Takes apart what SideName builds. In ".a.zip.tmp-812-0" the tag starts at 6, leaving "812-0":
// digits, a dash, digits. ".tmp-1-2" is refused because no base name stands before the tag.
// Sweeping deletes whatever passes here, so a looser test would cost users their own files.
bool FileUtil::IsSideFileName(const std::string& name) {
    if (name.size() < 2 || name.front() != '.') return false;
    for (const char* tag : kSideTags) {
        const std::size_t at = name.rfind(tag);
        if (at == std::string::npos || at < 2) continue;  // ".NAME" before the tag
        const std::string_view rest = std::string_view(name).substr(at + 5);
        const std::size_t dash = rest.find('-');
        if (dash != std::string_view::npos && AllDigits(rest.substr(0, dash)) && AllDigits(rest.substr(dash + 1))) return true;
    }
    return false;
}

std::size_t FileUtil::SweepSideFiles(const std::string& folder, bool recursive) {
    if (folder.empty()) return 0;
    // A link in place of the folder is not opened, so a sweep does not wander out of the tree. A
    // folder that cannot be opened counts as nothing removed.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return 0;
    std::size_t removed = 0;
    if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) {
        removed = SweepLocked(dirFd, folder, recursive);
    } else if (recursive) {
        // A save is running here: leave this folder, but still look below it.
        removed = SweepLocked(dirFd, folder, true, false);
    }
    ::close(dirFd);
    return removed;
}

// The new content gets its final name only when it is complete, so a reader of that name sees the
// old file or the new one, never a half-written one. Failures of the save's own steps give false;
// exceptions from fill pass through.
bool FileUtil::WriteFileAtomically(const std::string& fileName, const std::function<bool(int fd)>& fill, bool durable) {
    // Copied, so that one save works with the same set of calls from start to end even if the
    // table is changed meanwhile.
    const SystemCalls sys = Calls();
    try {
        CreateFileDirectory(fileName);
    } catch (const std::exception& e) {
        t_lastSaveError = e.what();
        return false;
    }
    const std::string target = GetUniformPath(fileName);
    const std::string dir = GetFileDirectory(target);
    const std::string base = target.substr(target.rfind('/') + 1);
    // "dir/" leaves an empty name after the last slash, and the dot names are folders. None of
    // them can be the target of a rename.
    if (base.empty() || base == "." || base == "..") {
        t_lastSaveError = "\"" + fileName + "\" names no file";
        return false;
    }

    // 0. The folder: its lock tells other saves that this one runs (and sweeps what killed
    //    saves left behind); it is flushed after the rename.
    const int dirFd = sys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0) return Failed(errno);
    // The lock lasts as long as dirFd is open, which is why each return below closes it, and only
    // after the side files have been dealt with.
    LockForSave(dirFd, dir);

    // 1. The temporary file, created exclusively so that no other writer shares it.
    std::string temp;
    int fd = -1;
    // Only a name that is already taken is worth another try, and each try draws a new counter
    // value. Any other error would just repeat.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = SideName(dir, base, ".tmp-");
        fd = sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // Saved first, because the clean-up calls may overwrite errno before the message is made.
        const int err = errno;
        sys.close(dirFd);
        return Failed(err);
    }
    auto dropTemp = [&] {
        sys.unlink(temp.c_str());
        sys.close(dirFd);
    };

    // 2. Every byte written, flushed to storage, closed.
    bool filled = false;
    try {
        // A fill that returns false without a system error then leaves 0, which Failed turns into
        // its general text and not into some older error.
        errno = 0;
        filled = fill(fd);
    } catch (...) {
        sys.close(fd);
        dropTemp();
        throw;
    }
    // The content is flushed before the rename. In the other order, a power cut could leave the
    // final name pointing at data that never reached storage.
    if (!filled || (durable && sys.fsync(fd) != 0)) {
        const int err = errno;
        sys.close(fd);
        dropTemp();
        return Failed(err);
    }
    // Closing can still report a write error that was held back, so it counts as part of writing.
    // The descriptor is not closed a second time after a failure.
    if (sys.close(fd) != 0) {
        const int err = errno;
        dropTemp();
        return Failed(err);
    }

    // 4. A second name for the old file, so that it can be put back when the rename cannot be
    //    made durable. Without hard links the save still goes on, only without that way back.
    std::string backup;
    // Examines the name itself. If the target is a link, no backup is made and the rename replaces
    // the link, not the file behind it.
    struct stat st {};
    const bool hadOld = ::lstat(target.c_str(), &st) == 0;
    if (durable && hadOld && S_ISREG(st.st_mode)) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::string name = SideName(dir, base, ".old-");
            if (sys.link(target.c_str(), name.c_str()) == 0) {
                backup = std::move(name);
                break;
            }
            if (errno != EEXIST) break;
        }
    }
    auto dropBackup = [&] {
        if (!backup.empty()) sys.unlink(backup.c_str());
    };

    // 5. The switch, then the folder flushed.
    if (sys.rename(temp.c_str(), target.c_str()) != 0) {
        // The temporary file still has its own name when the rename fails, so both side names are
        // removed and the target is untouched.
        const int err = errno;
        dropBackup();
        dropTemp();
        return Failed(err);
    }
    // A rename is an entry in the folder, so the folder has to be flushed to make it last. If that
    // fails, the old file is renamed back, or a target that did not exist before is removed. With
    // an old file but no backup, the new content stays in place although the result is false.
    if (durable && sys.fsync(dirFd) != 0) {
        const int err = errno;
        if (!backup.empty()) {
            if (sys.rename(backup.c_str(), target.c_str()) != 0) dropBackup();
        } else if (!hadOld) {
            sys.unlink(target.c_str());
        }
        sys.close(dirFd);
        return Failed(err);
    }
    dropBackup();
    sys.close(dirFd);
    t_lastSaveError.clear();
    return true;
}

engine::Bytes FileUtil::ReadAllBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) ThrowIO("cannot open file", path, std::error_code(errno, std::generic_category()));
    engine::Bytes out;
    std::array<char, 1 << 16> buf;
    for (;;) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
        out.insert(out.end(), buf.data(), buf.data() + n);
        // A short count means the end of the file or an error. Which of the two it was is settled
        // by ferror after the loop.
        if (n < buf.size()) break;
    }
    const bool failed = std::ferror(f) != 0;
    // Kept before fclose, which may change errno.
    const int err = errno;
    std::fclose(f);
    if (failed) ThrowIO("cannot read file", path, std::error_code(err, std::generic_category()));
    return out;
}

// ---- Base64 ---------------------------------------------------------------------------------

std::string FileUtil::Bytes2base64String(const engine::Bytes& bytes) {
    std::string out;
    // Each started group of 3 bytes gives 4 characters: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes become one 24-bit number that is read out in four 6-bit steps. The bytes 77,
        // 97, 110 split into 19, 22, 5, 46, which gives "TWFu".
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    // One byte left over fills two digits and two bytes fill three; the missing bits are zero and
    // "=" completes the group. The byte 77 alone gives 19 and 16, hence "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

engine::Bytes FileUtil::Base64String2bytes(const std::string& value) {
    std::string text;
    text.reserve(value.size());
    // White space is dropped before the length is tested, so text broken into lines is accepted.
    for (char c : value)
        if (!IsBase64Space(c)) text += c;
    if (text.size() % 4 != 0) throw engine::FormatError("Base64 text length is not a multiple of 4");
    std::size_t pad = 0;
    // At most two signs at the very end count as padding. A "=" elsewhere is looked up as a digit,
    // gives -1 and raises.
    if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    engine::Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last group can be short. For "TQ==" pad is 2, so two digits are read and two
        // zeros shifted in; v becomes 0x4D0000 and just its top byte, 77, is kept.
        const std::size_t digits = last ? 4 - pad : 4;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::int8_t d = 0;
            if (k < digits) {
                d = kBase64Decode[static_cast<unsigned char>(text[i + k])];
                if (d < 0) throw engine::FormatError("invalid character in Base64 text");
            }
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (digits > 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (digits > 3) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// ---- textures -------------------------------------------------------------------------------

engine::Bytes FileUtil::Texture2D2bytes(const std::shared_ptr<engine::Texture2D>& texture) {
    if (!texture) throw engine::NullReferenceError("texture is null");
    return texture->EncodeToPNG();
}

std::string FileUtil::Texture2D2base64String(const std::shared_ptr<engine::Texture2D>& texture) {
    return Bytes2base64String(Texture2D2bytes(texture));
}

// Text that is not valid Base64 raises engine::FormatError before a texture exists. Bytes that are
// valid Base64 but no image raise nothing here, since the result of LoadImage is not looked at.
std::shared_ptr<engine::Texture2D> FileUtil::ConvertStringToTexture2D(const std::string& value) {
    const engine::Bytes bytes = Base64String2bytes(value);
    auto texture = std::make_shared<engine::Texture2D>(2, 2);
    texture->LoadImage(bytes);  // a texture is returned whether or not the data decoded
    return texture;
}

// A file that cannot be read raises engine::IOError from ReadAllBytes, so a returned texture shows
// that the file was read, not that it held an image.
std::shared_ptr<engine::Texture2D> FileUtil::LoadTexture2D(const std::string& path) {
    const engine::Bytes bytes = ReadAllBytes(path);
    auto texture = std::make_shared<engine::Texture2D>(2, 2);
    texture->LoadImage(bytes);  // a texture is returned whether or not the data decoded
    return texture;
}

}  // namespace Framework
