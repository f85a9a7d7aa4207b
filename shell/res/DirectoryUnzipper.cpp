#include "shell/res/DirectoryUnzipper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "engine/core/Errors.h"
#include "shell/res/ByteBuffer.h"
#include "shell/res/FileUtil.h"

namespace Framework {

namespace {

// Smallest entry: length byte, a path of two bytes ("/a"), a 4-byte data length.
constexpr std::size_t kMinEntrySize = 1 + 2 + 4;

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one (overlong forms,
// surrogates and code points above U+10FFFF are not valid).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;         // overlong
        if (c == 0xED) hi = 0x9F;         // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;         // overlong
        if (c == 0xF4) hi = 0x8F;         // above U+10FFFF
    } else {
        return 0;                         // continuation byte, C0/C1 overlongs, F5..FF
    }
    if (i + n > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string EntryName(std::int32_t index, std::string_view path) {
    return "entry " + std::to_string(index) + " \"" + DirectoryUnzipper::Printable(path) + "\"";
}

// An entry as messages name it; the name is only built when a message needs it.
struct EntryRef {
    std::int32_t index;
    std::string_view path;
    std::string Name() const { return EntryName(index, path); }
};

[[noreturn]] void Refuse(const std::string& text) { throw engine::DecodeError(text); }
[[noreturn]] void Fail(const std::string& text) { throw engine::IOError(text); }

// Directory descriptors below the output folder, by relative folder path ("" is the output
// folder itself). Folders are made and opened one component at a time relative to their
// parent and never through a symbolic link. Entries are usually grouped by folder, so a
// small cache saves nearly every walk.
class FolderCache {
public:
    explicit FolderCache(int rootFd) { _fds.emplace(std::string(), rootFd); }
    ~FolderCache() {
        for (auto& [path, fd] : _fds) ::close(fd);
    }
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;

    // The descriptor of folder (relative, no leading or trailing "/"), made with its missing
    // parents. entry names the archive entry for messages.
    int Get(std::string_view folder, const EntryRef& entry) {
        if (auto it = _fds.find(std::string(folder)); it != _fds.end()) return it->second;
        if (_fds.size() > kMaxOpen) Trim();
        // Nearest cached ancestor, then down one component at a time.
        std::size_t cut = folder.size();
        int fd = -1;
        while (true) {
            cut = folder.rfind('/', cut == 0 ? 0 : cut - 1);
            if (cut == std::string_view::npos) {
                fd = _fds.at(std::string());
                cut = 0;
                break;
            }
            if (auto it = _fds.find(std::string(folder.substr(0, cut))); it != _fds.end()) {
                fd = it->second;
                ++cut;
                break;
            }
        }
        while (cut <= folder.size()) {
            std::size_t end = folder.find('/', cut);
            if (end == std::string_view::npos) end = folder.size();
            fd = OpenChild(fd, folder.substr(0, end), folder.substr(cut, end - cut), entry);
            cut = end + 1;
        }
        return fd;
    }

private:
    static constexpr std::size_t kMaxOpen = 256;

    int OpenChild(int parentFd, std::string_view prefix, std::string_view name, const EntryRef& entry) {
        const std::string component(name);
        if (::mkdirat(parentFd, component.c_str(), 0777) != 0 && errno != EEXIST)
            Fail(entry.Name() + ": cannot create folder \"" + std::string(prefix) + "\": " + ErrnoText(errno));
        const int fd = ::openat(parentFd, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            struct stat st {};
            if (::fstatat(parentFd, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                Fail(entry.Name() + ": \"" + std::string(prefix) + "\" is a symbolic link; not writing through it");
            if (err == ENOTDIR) Fail(entry.Name() + ": \"" + std::string(prefix) + "\" is in the way and is not a folder");
            Fail(entry.Name() + ": cannot open folder \"" + std::string(prefix) + "\": " + ErrnoText(err));
        }
        _fds.emplace(std::string(prefix), fd);
        return fd;
    }

    void Trim() {
        for (auto it = _fds.begin(); it != _fds.end();) {
            if (it->first.empty()) {
                ++it;
            } else {
                ::close(it->second);
                it = _fds.erase(it);
            }
        }
    }

    std::unordered_map<std::string, int> _fds;
};

// Writes data as the file name in folder fd, replacing a file of that name by a new one.
void WriteEntry(int folderFd, const std::string& name, std::span<const std::uint8_t> data, const EntryRef& entry) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(folderFd, name.c_str(), kFlags, 0666);
    if (fd < 0 && errno == EEXIST) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) Fail(entry.Name() + ": the target is a symbolic link; not writing through it");
            if (S_ISDIR(st.st_mode)) Fail(entry.Name() + ": a folder is in the way of the file");
        }
        if (::unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT)
            Fail(entry.Name() + ": cannot replace the existing file: " + ErrnoText(errno));
        fd = ::openat(folderFd, name.c_str(), kFlags, 0666);
    }
    if (fd < 0) Fail(entry.Name() + ": cannot create the file: " + ErrnoText(errno));
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            Fail(entry.Name() + ": cannot write the file: " + ErrnoText(err));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) Fail(entry.Name() + ": cannot write the file: " + ErrnoText(errno));
}

// Reads the count and checks that it can be right for the bytes that follow it.
std::int32_t ReadCount(ByteBuffer& reader) {
    if (reader.Remaining() < 4)
        Refuse("archive truncated: the entry count needs 4 bytes, the archive has " + std::to_string(reader.Remaining()));
    const std::int32_t count = reader.ReadInt32();
    if (count < 0) Refuse("archive malformed: negative entry count " + std::to_string(count));
    if (static_cast<std::size_t>(count) > reader.Remaining() / kMinEntrySize)
        Refuse("archive truncated: it claims " + std::to_string(count) + " entries, the " + std::to_string(reader.Remaining()) +
               " bytes after the count cannot hold them");
    return count;
}

struct Entry {
    std::string_view path;
    std::span<const std::uint8_t> data;
};

// Reads entry index, checking its path and its data length.
Entry ReadEntry(ByteBuffer& reader, std::int32_t index) {
    const std::size_t offset = reader.Position();
    Entry e;
    try {
        e.path = reader.ReadStringView();
    } catch (const engine::DecodeError&) {
        Refuse("archive truncated: entry " + std::to_string(index) + " at offset " + std::to_string(offset) + " has no complete path");
    }
    if (std::string reason = DirectoryUnzipper::CheckEntryPath(e.path); !reason.empty())
        Refuse("archive refused: " + EntryName(index, e.path) + ": " + reason);
    if (reader.Remaining() < 4) Refuse("archive truncated: " + EntryName(index, e.path) + " has no data length");
    const std::int32_t length = reader.ReadInt32();
    if (length < 0) Refuse("archive malformed: " + EntryName(index, e.path) + " has a negative data length " + std::to_string(length));
    if (static_cast<std::size_t>(length) > reader.Remaining())
        Refuse("archive truncated: " + EntryName(index, e.path) + " claims " + std::to_string(length) + " bytes of data, " +
               std::to_string(reader.Remaining()) + " remain");
    e.data = reader.ReadSpan(static_cast<std::size_t>(length));
    return e;
}

}  // namespace

// ---- path rules -------------------------------------------------------------------------

std::string DirectoryUnzipper::CheckEntryPath(std::string_view path) {
    if (path.empty()) return "the path is empty";
    if (path.front() != '/') return "the path does not begin with \"/\"";
    for (unsigned char c : path) {
        if (c == '\\') return "the path holds a back-slash";
        if (c < 0x20 || c == 0x7F) return "the path holds a control byte";
    }
    if (!IsValidUtf8(path)) return "the path is not valid UTF-8";
    std::size_t start = 1;
    while (true) {
        std::size_t end = path.find('/', start);
        const bool last = end == std::string_view::npos;
        if (last) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component.empty()) return "the path has an empty component";
        if (component == "." || component == "..") return "the path has a \"" + std::string(component) + "\" component";
        if (last) break;
        start = end + 1;
    }
    return {};
}

std::string DirectoryUnzipper::Printable(std::string_view path) {
    const bool utf8 = IsValidUtf8(path);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ---- lifecycle --------------------------------------------------------------------------

DirectoryUnzipper::DirectoryUnzipper(engine::Bytes buffer, std::string outputPath)
    : progress(std::make_shared<DirectoryZipProgress>()), _buffer(std::move(buffer)), _bytes(_buffer), _outputPath(std::move(outputPath)) {}

DirectoryUnzipper::DirectoryUnzipper(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes, std::string outputPath)
    : progress(std::make_shared<DirectoryZipProgress>()), _owner(std::move(owner)), _bytes(bytes), _outputPath(std::move(outputPath)) {}

DirectoryUnzipper::~DirectoryUnzipper() {
    _stop.store(true, std::memory_order_relaxed);
    if (_worker.joinable()) _worker.join();
}

void DirectoryUnzipper::Start() {
    if (_started) throw engine::InvalidOperationError("DirectoryUnzipper.Start: already started");
    _started = true;
    try {
        _worker = std::thread([this] { Run(); });
    } catch (const std::exception& e) {
        _error = std::string("cannot start the extraction thread: ") + e.what();
        isDone.store(true, std::memory_order_release);
    }
}

std::string DirectoryUnzipper::GetError() const {
    return isDone.load(std::memory_order_acquire) ? _error : std::string();
}

void DirectoryUnzipper::Run() noexcept {
    try {
        Extract();
    } catch (const std::exception& e) {
        _error = e.what();
        if (_error.empty()) _error = "extraction failed";
    } catch (...) {
        _error = "extraction failed";
    }
    isDone.store(true, std::memory_order_release);
    isDone.notify_all();
}

// ---- extraction -------------------------------------------------------------------------

void DirectoryUnzipper::Extract() {
    std::string root = _outputPath;
    if (root.empty()) Refuse("no output folder given");
    while (root.size() > 1 && root.back() == '/') root.pop_back();

    // Check the whole archive first, so that a malformed one writes nothing.
    ByteBuffer check = ByteBuffer::Over(_bytes);
    const std::int32_t count = ReadCount(check);
    for (std::int32_t i = 0; i < count; ++i) ReadEntry(check, i);
    if (check.Remaining() != 0)
        Refuse("archive malformed: " + std::to_string(check.Remaining()) + " bytes follow the last of its " + std::to_string(count) + " entries");
    check.Close();

    ByteBuffer reader = ByteBuffer::Over(_bytes);
    reader.ReadInt32();
    progress->SetProgress(0, count);

    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) Fail("cannot create the output folder \"" + root + "\": " + ec.message());
    const int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) Fail("cannot open the output folder \"" + root + "\": " + ErrnoText(errno));
    FolderCache folders(rootFd);

    for (std::int32_t i = 0; i < count; ++i) {
        if (_stop.load(std::memory_order_relaxed)) Fail("extraction stopped before entry " + std::to_string(i));
        const auto [path, data] = ReadEntry(reader, i);
        const EntryRef entry{i, path};
        const std::string target(path);
        const std::string folder = FileUtil::GetFileDirectory(target);  // "/" or "/a/b"
        const int folderFd = folders.Get(std::string_view(folder).substr(1), entry);
        WriteEntry(folderFd, target.substr(target.rfind('/') + 1), data, entry);
        progress->SetProgress(i, count);
    }
    reader.Close();
}

}  // namespace Framework
