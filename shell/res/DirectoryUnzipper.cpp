#include "shell/res/DirectoryUnzipper.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "engine/core/Lockstep.h"
#include "engine/core/Errors.h"
#include "shell/res/FileUtil.h"

namespace Framework {

namespace {

// Smallest entry: length byte, a path of two bytes ("/a"), a 4-byte data length.
constexpr std::size_t kMinEntrySize = 1 + 2 + 4;

// Writers side by side: an archive with at least kParallelFrom bytes of file data is written by
// up to kMaxWriters threads, each taking runs of entries of up to kBatchBytes or kBatchEntries
// (whichever comes first) in archive order.
constexpr std::uint64_t kParallelFrom = 8u << 20;
constexpr std::size_t kMaxWriters = 4;
constexpr std::uint64_t kBatchBytes = 4u << 20;
constexpr std::size_t kBatchEntries = 64;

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

// Where the archive bytes come from: memory (a download) or a file read in bounded pieces.
// Every operation may run on several writers at once.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t Size() const = 0;
    // The bytes in place when the whole archive is in memory, else null.
    virtual const std::uint8_t* Data() const { return nullptr; }
    // n bytes at offset into dst (offset + n within Size()).
    virtual void Read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) const = 0;
};

void WriteAll(int fd, const std::uint8_t* p, std::size_t left, const EntryRef& entry) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(entry.Name() + ": cannot write the file: " + ErrnoText(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}
    std::uint64_t Size() const override { return _bytes.size(); }
    const std::uint8_t* Data() const override { return _bytes.data(); }
    void Read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) const override {
        std::memcpy(dst, _bytes.data() + offset, n);
    }

private:
    std::span<const std::uint8_t> _bytes;
};

// An archive file read with pread (safe from several writers at once) in bounded pieces.
//
// How the file data is copied was chosen by measurement on ext4 (900 MB, page cache warm, side
// by side on a loaded machine): the data of an entry starts at an offset that is not page
// aligned, so in-kernel copies (copy_file_range, sendfile) cannot move pages and took 1.5 to 1.6
// times the time of plain reads and writes; writes from a mapped window were no faster than
// reads into a buffer and writes from it. What counts is the buffer's size: one that stays in
// the processor's cache (256 KiB) took two thirds of the time of one of 4 MiB, which is read
// back from memory for its write. So the data goes through a small buffer of each writer
// (Writer::kBuffer), and a large file has its blocks reserved first (see WriteEntry).
class FileSource final : public Source {
public:
    explicit FileSource(const std::string& path) : _path(path) {
        _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (_fd < 0) Fail("cannot open the archive \"" + path + "\": " + ErrnoText(errno));
        struct stat st {};
        if (::fstat(_fd, &st) != 0) {
            const int err = errno;
            ::close(_fd);
            Fail("cannot read the archive \"" + path + "\": " + ErrnoText(err));
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(_fd);
            Fail("the archive \"" + path + "\" is not a file");
        }
        _size = static_cast<std::uint64_t>(st.st_size);
        ::posix_fadvise(_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~FileSource() override { ::close(_fd); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t Size() const override { return _size; }
    void Read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) const override {
        while (n > 0) {
            const ssize_t got = ::pread(_fd, dst, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) Fail("cannot read the archive \"" + _path + "\": " + ErrnoText(errno));
            if (got == 0) Fail("the archive \"" + _path + "\" got shorter while it was read");
            dst += got;
            offset += static_cast<std::uint64_t>(got);
            n -= static_cast<std::size_t>(got);
        }
    }

private:
    std::string _path;
    int _fd = -1;
    std::uint64_t _size = 0;
};

// Forward reader of the entry headers over a source, through a small window.
class Cursor {
public:
    explicit Cursor(const Source& source) : _source(source), _size(source.Size()), _data(source.Data()) {}

    std::uint64_t Position() const { return _pos; }
    std::uint64_t Remaining() const { return _size - _pos; }
    void Skip(std::uint64_t n) { _pos += n; }
    // The next n bytes (n <= kWindow, n <= Remaining()), without moving past them.
    const std::uint8_t* Peek(std::size_t n) {
        if (_data) return _data + _pos;
        if (_pos < _winStart || _pos + n > _winStart + _winLen) {
            if (_window.empty()) _window.resize(kWindow);
            _winStart = _pos;
            _winLen = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, Remaining()));
            _source.Read(_winStart, _window.data(), _winLen);
        }
        return _window.data() + (_pos - _winStart);
    }
    std::int32_t ReadInt32() {
        const std::uint8_t* p = Peek(4);
        _pos += 4;
        return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                         std::uint32_t{p[3]} << 24);
    }

    static constexpr std::size_t kWindow = 16 * 1024;

private:
    const Source& _source;
    std::uint64_t _size;
    const std::uint8_t* _data;
    std::uint64_t _pos = 0;
    engine::Bytes _window;
    std::uint64_t _winStart = 0;
    std::size_t _winLen = 0;
};

// Files from this size on have their blocks reserved before they are written (fallocate): on
// ext4 the writes then fill allocated extents instead of reserving delayed blocks page by page,
// which measured some 15 % less time for a 900 MB file, and a full disk shows before the first
// byte. Smaller files gain nothing from the extra call.
constexpr std::uint64_t kReserveFrom = 1u << 20;

// What one writer keeps between entries: its buffer for file data read from an archive file.
struct Writer {
    static constexpr std::size_t kBuffer = 256u << 10;
    engine::Bytes buffer;
};

// n bytes of the archive at offset written to fd, from memory in place or through the writer's
// buffer; stop is polled between pieces.
void CopyData(const Source& source, std::uint64_t offset, std::uint64_t n, int fd, Writer& writer, const EntryRef& entry,
              const std::atomic<bool>& stop) {
    if (const std::uint8_t* data = source.Data()) {
        while (n > 0) {
            if (stop.load(std::memory_order_relaxed)) Fail(entry.Name() + ": extraction stopped");
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, Writer::kBuffer));
            WriteAll(fd, data + offset, take, entry);
            offset += take;
            n -= take;
        }
        return;
    }
    if (writer.buffer.empty()) writer.buffer.resize(Writer::kBuffer);
    while (n > 0) {
        if (stop.load(std::memory_order_relaxed)) Fail(entry.Name() + ": extraction stopped");
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, writer.buffer.size()));
        source.Read(offset, writer.buffer.data(), take);
        WriteAll(fd, writer.buffer.data(), take, entry);
        offset += take;
        n -= take;
    }
}

// Writes the data of an entry as the file name in folder fd, replacing a file of that name by
// a new one.
void WriteEntry(int folderFd, const std::string& name, const Source& source, std::uint64_t offset, std::uint64_t length,
                Writer& writer, const EntryRef& entry, const std::atomic<bool>& stop, bool startWriteback) {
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
    bool reserved = false;
    try {
        if (length >= kReserveFrom) {
            if (::fallocate(fd, 0, 0, static_cast<off_t>(length)) == 0) {
                reserved = true;
            } else if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
                Fail(entry.Name() + ": cannot write the file: " + ErrnoText(errno));
            }  // a file system without fallocate: written as it comes
        }
        if (length > 0) CopyData(source, offset, length, fd, writer, entry, stop);
    } catch (...) {
        // A reserved file that was not written whole would read as zeros to its full length: it
        // keeps what was written, as any other.
        if (reserved) {
            const off_t written = ::lseek(fd, 0, SEEK_CUR);
            if (written < 0 || ::ftruncate(fd, written) != 0) {
                // The extraction has failed already; the error reported is that failure.
            }
        }
        ::close(fd);
        throw;
    }
    // Only started: the caller's flush later finds most of it on its way.
    if (startWriteback) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0) Fail(entry.Name() + ": cannot write the file: " + ErrnoText(errno));
}

// Reads the count and checks that it can be right for the bytes that follow it.
std::int32_t ReadCount(Cursor& reader) {
    if (reader.Remaining() < 4)
        Refuse("archive truncated: the entry count needs 4 bytes, the archive has " + std::to_string(reader.Remaining()));
    const std::int32_t count = reader.ReadInt32();
    if (count < 0) Refuse("archive malformed: negative entry count " + std::to_string(count));
    if (static_cast<std::uint64_t>(count) > reader.Remaining() / kMinEntrySize)
        Refuse("archive truncated: it claims " + std::to_string(count) + " entries, the " + std::to_string(reader.Remaining()) +
               " bytes after the count cannot hold them");
    return count;
}

struct Entry {
    std::string path;
    std::uint64_t offset;  // of the data in the archive
    std::uint32_t length;
};

// Reads entry index, checking its path and its data length, and moves past its data.
Entry ReadEntry(Cursor& reader, std::int32_t index) {
    const std::uint64_t offset = reader.Position();
    Entry e;
    const std::size_t pathLength = reader.Remaining() >= 1 ? *reader.Peek(1) : 0;
    if (reader.Remaining() < 1 + pathLength)
        Refuse("archive truncated: entry " + std::to_string(index) + " at offset " + std::to_string(offset) + " has no complete path");
    e.path.assign(reinterpret_cast<const char*>(reader.Peek(1 + pathLength)) + 1, pathLength);
    reader.Skip(1 + pathLength);
    if (std::string reason = DirectoryUnzipper::CheckEntryPath(e.path); !reason.empty())
        Refuse("archive refused: " + EntryName(index, e.path) + ": " + reason);
    if (reader.Remaining() < 4) Refuse("archive truncated: " + EntryName(index, e.path) + " has no data length");
    const std::int32_t length = reader.ReadInt32();
    if (length < 0) Refuse("archive malformed: " + EntryName(index, e.path) + " has a negative data length " + std::to_string(length));
    if (static_cast<std::uint64_t>(length) > reader.Remaining())
        Refuse("archive truncated: " + EntryName(index, e.path) + " claims " + std::to_string(length) + " bytes of data, " +
               std::to_string(reader.Remaining()) + " remain");
    e.offset = reader.Position();
    e.length = static_cast<std::uint32_t>(length);
    reader.Skip(e.length);
    return e;
}

// Every file path of the archive and every folder its paths pass through, so that an entry
// that is a file where another needs a folder (or the reverse) is refused before anything is
// written. Two entries of the same file path are allowed: the later one replaces the earlier.
// The paths are views into entries, which must not move (a deque).
class PathTree {
public:
    explicit PathTree(const std::deque<Entry>& entries) : _entries(entries) {}

    void Add(std::int32_t index) {
        const std::string_view path = _entries[static_cast<std::size_t>(index)].path;
        if (auto it = _folders.find(path); it != _folders.end())
            Refuse("archive refused: " + Name(it->second) + " needs \"" + DirectoryUnzipper::Printable(path) + "\" as a folder, " +
                   EntryName(index, path) + " is a file of that path");
        // Folders from the deepest up; once one is known, the ones above it are too.
        for (std::size_t cut = path.rfind('/'); cut != std::string_view::npos && cut > 0; cut = path.rfind('/', cut - 1)) {
            const std::string_view folder = path.substr(0, cut);
            if (auto it = _files.find(folder); it != _files.end())
                Refuse("archive refused: " + Name(it->second) + " is a file, " + EntryName(index, path) + " needs \"" +
                       DirectoryUnzipper::Printable(folder) + "\" as a folder");
            if (!_folders.emplace(folder, index).second) break;
        }
        _files.emplace(path, index);
    }

private:
    std::string Name(std::int32_t index) const { return EntryName(index, _entries[static_cast<std::size_t>(index)].path); }

    const std::deque<Entry>& _entries;
    std::unordered_map<std::string_view, std::int32_t> _files;    // file path -> first entry of it
    std::unordered_map<std::string_view, std::int32_t> _folders;  // folder path -> first entry below it
};

}  // namespace

// ---- path rules -------------------------------------------------------------------------

void DirectoryUnzipper::SetStartWriteback(bool start) {
    if (_started) throw engine::InvalidOperationError("the writeback of a started extraction cannot change");
    _startWriteback = start;
}

void DirectoryUnzipper::SetPathCheck(std::function<std::string(std::string_view path)> check) {
    if (_started) throw engine::InvalidOperationError("the path check of a started extraction cannot change");
    _pathCheck = std::move(check);
}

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

DirectoryUnzipper::DirectoryUnzipper(ArchiveFile file, std::string outputPath)
    : progress(std::make_shared<DirectoryZipProgress>()), _archivePath(std::move(file.path)), _fromFile(true),
      _outputPath(std::move(outputPath)) {}

DirectoryUnzipper::~DirectoryUnzipper() {
    _stop.store(true, std::memory_order_relaxed);
    if (_worker.joinable()) _worker.join();
}

void DirectoryUnzipper::Start() {
    if (_started) throw engine::InvalidOperationError("DirectoryUnzipper.Start: already started");
    _started = true;
    try {
        // The lockstep of the simulated clock waits for the extraction (see engine/core/Lockstep.h).
        _worker = std::thread([this, work = engine::Lockstep::Begin()]() mutable {
            Run();
            work.Release();
        });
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

    std::unique_ptr<Source> source;
    if (_fromFile) source = std::make_unique<FileSource>(_archivePath);
    else source = std::make_unique<MemorySource>(_bytes);

    // First pass: the whole archive is checked (headers only, the data is skipped), so that a
    // malformed one writes nothing.
    Cursor check(*source);
    const std::int32_t count = ReadCount(check);
    std::deque<Entry> entries;
    PathTree tree(entries);
    for (std::int32_t i = 0; i < count; ++i) {
        if (_stop.load(std::memory_order_relaxed)) Fail("extraction stopped before entry " + std::to_string(i));
        entries.push_back(ReadEntry(check, i));
        if (_pathCheck) {
            if (std::string reason = _pathCheck(entries.back().path); !reason.empty())
                Refuse("archive refused: " + EntryName(i, entries.back().path) + ": " + reason);
        }
        tree.Add(i);
    }
    if (check.Remaining() != 0)
        Refuse("archive malformed: " + std::to_string(check.Remaining()) + " bytes follow the last of its " + std::to_string(count) + " entries");

    progress->SetProgress(0, count);

    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) Fail("cannot create the output folder \"" + root + "\": " + ec.message());
    const int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) Fail("cannot open the output folder \"" + root + "\": " + ErrnoText(errno));
    const auto rootGuard = std::shared_ptr<void>(nullptr, [rootFd](void*) { ::close(rootFd); });

    // An entry whose path comes again later is replaced by the later one: only the last one of a
    // path is written, so that writers working side by side keep the archive's order.
    std::vector<bool> skip(entries.size(), false);
    {
        std::unordered_map<std::string_view, std::size_t> last;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto [it, fresh] = last.emplace(entries[i].path, i);
            if (!fresh) {
                skip[it->second] = true;
                it->second = i;
            }
        }
    }

    // Second pass: the files, each copied from the archive in bounded pieces. Runs of entries
    // (Batch) go to writers side by side: files of different names fill the page cache in
    // parallel, where one writer waits on each file's creation and copy in turn. One large file
    // is one writer's: the file system takes its writes one at a time anyway.
    struct Batch {
        std::size_t first, end;
    };
    std::vector<Batch> batches;
    std::uint64_t data = 0;
    for (std::size_t i = 0; i < entries.size();) {
        Batch b{i, i};
        std::uint64_t bytes = 0;
        while (b.end < entries.size() && (b.end == b.first || (bytes < kBatchBytes && b.end - b.first < kBatchEntries))) {
            bytes += entries[b.end].length;
            ++b.end;
        }
        data += bytes;
        batches.push_back(b);
        i = b.end;
    }
    std::size_t writers = 1;
    if (data >= kParallelFrom && batches.size() > 1) {
        writers = std::min<std::size_t>({kMaxWriters, batches.size(), std::max(1u, std::thread::hardware_concurrency())});
    }

    std::atomic<std::size_t> nextBatch{0};
    std::atomic<std::int32_t> written{0};
    // The error is the one of the first entry in archive order that fails, as when one writer
    // goes through them all: once an entry has failed, the writers still finish the entries
    // before it (one of them may fail too), and none starts one after it.
    std::atomic<std::size_t> failedAt{entries.size()};
    std::mutex errorMutex;
    std::exception_ptr firstError;
    const auto work = [&] {
        std::size_t at = 0;
        try {
            // Each writer keeps its own folder descriptors (made and opened link-safe as above;
            // two writers making the same folder is no conflict) and its own buffer.
            const int ownRoot = ::dup(rootFd);
            if (ownRoot < 0) Fail("cannot open the output folder \"" + root + "\": " + ErrnoText(errno));
            FolderCache folders(ownRoot);
            Writer writer;
            for (;;) {
                const std::size_t b = nextBatch.fetch_add(1, std::memory_order_relaxed);
                if (b >= batches.size()) return;
                for (at = batches[b].first; at < batches[b].end; ++at) {
                    if (at >= failedAt.load(std::memory_order_relaxed)) return;
                    if (_stop.load(std::memory_order_relaxed)) Fail("extraction stopped before entry " + std::to_string(at));
                    const Entry& e = entries[at];
                    const EntryRef entry{static_cast<std::int32_t>(at), e.path};
                    if (!skip[at]) {
                        const std::size_t slash = e.path.rfind('/');
                        const int folderFd = folders.Get(std::string_view(e.path).substr(1, slash == 0 ? 0 : slash - 1), entry);
                        WriteEntry(folderFd, e.path.substr(slash + 1), *source, e.offset, e.length, writer, entry, _stop,
                                   _startWriteback);
                    }
                    const std::int32_t done = written.fetch_add(1, std::memory_order_relaxed) + 1;
                    progress->SetProgress(done - 1, count);
                }
            }
        } catch (...) {
            std::lock_guard lock(errorMutex);
            if (at < failedAt.load(std::memory_order_relaxed) || !firstError) {
                firstError = std::current_exception();
                failedAt.store(std::min(at, failedAt.load(std::memory_order_relaxed)), std::memory_order_relaxed);
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < writers; ++k) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer writers
        }
    }
    work();
    for (auto& helper : helpers) helper.join();
    if (firstError) std::rethrow_exception(firstError);
    progress->SetProgress(count > 0 ? count - 1 : 0, count);
}

}  // namespace Framework
