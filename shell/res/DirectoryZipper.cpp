/*
 * Turns a folder tree into one archive file in three steps that must run in this order: the tree
 * is listed, the list is sorted and checked, and only then is anything written. The writing
 * happens in a callback that FileUtil::SaveFileStreamed calls with an open temporary file, so the
 * bytes go out front to back and nothing is patched later. Errors travel as exceptions through
 * that save, which drops the temporary file on the way. The path rules come from
 * DirectoryUnzipper, which keeps both directions in agreement.
 */
#include "shell/res/DirectoryZipper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/Errors.h"
#include "shell/res/DirectoryUnzipper.h"
#include "shell/res/FileUtil.h"

namespace fs = std::filesystem;

namespace Framework {

namespace {

constexpr std::string_view kScriptSuffix = ".lua.bytes";
// The archive stores a path's length in one byte, so 255 is the largest it can express. The header
// buffer in Start() has the same 255 built in.
constexpr std::size_t kMaxPathBytes = 255;

// ListFiles cuts the source's length off each file path and expects what remains to begin with
// "/". With "/data/tree/" the cut would take that slash too.
std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

struct SourceFile {
    std::string archived;  // path in the archive
    std::string file;      // path on disk
};

// Every regular file below source, with its archived path.
std::vector<SourceFile> ListFiles(const std::string& source, const std::string& output) {
    std::error_code ec;
    if (!fs::is_directory(source, ec)) throw engine::IOError("DirectoryZipper: \"" + source + "\" is not a folder");
    std::error_code outEc;
    // Asked once, before the walk. The comparison below goes by file identity and not by spelling,
    // so the old archive is recognised even when the output path is written differently from the
    // path found in the walk.
    const bool outputExists = fs::exists(output, outEc);

    const std::string uniformSource = FileUtil::GetUniformPath(source);
    std::vector<SourceFile> files;
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
    if (ec) throw engine::IOError("DirectoryZipper: cannot list \"" + source + "\": " + ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeEc;
        // A link whose target is gone reads as not regular and is passed over without stopping the
        // run.
        if (!it->is_regular_file(typeEc)) continue;
        // An earlier archive of the same name inside the tree is not packed into the new one.
        if (outputExists && fs::equivalent(it->path(), output, typeEc)) continue;
        SourceFile f;
        f.file = it->path().string();
        f.archived = FileUtil::GetUniformPath(f.file).substr(uniformSource.size());
        // With the source "/data/tree", the file "/data/tree/ui/a.lua.bytes" has become
        // "/ui/a.lua.bytes" here. Dropping the last 6 characters leaves "/ui/a.lua".
        if (f.archived.size() >= kScriptSuffix.size() &&
            f.archived.compare(f.archived.size() - kScriptSuffix.size(), kScriptSuffix.size(), kScriptSuffix) == 0)
            f.archived.resize(f.archived.size() - 6);  // ".lua.bytes" -> ".lua"
        files.push_back(std::move(f));
    }
    // A failed increment turns the iterator into the end iterator, so the loop can finish just as
    // it does for a complete listing. Without this test a partly read tree would be packed as if
    // it were whole.
    if (ec) throw engine::IOError("DirectoryZipper: cannot list \"" + source + "\": " + ec.message());
    return files;
}

// Sorts the list in place, and Start() then writes the entries in that order. The sort also places
// equal archived paths side by side, which the duplicate test below relies on.
void CheckPaths(std::vector<SourceFile>& files, const std::function<std::string(std::string_view)>& pathCheck) {
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.archived < b.archived; });
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SourceFile& f = files[i];
        if (f.archived.size() > kMaxPathBytes)
            throw engine::ArgumentError("DirectoryZipper: the path \"" + DirectoryUnzipper::Printable(f.archived) + "\" is " +
                                        std::to_string(f.archived.size()) + " bytes of UTF-8; an archive path holds at most 255");
        if (std::string reason = DirectoryUnzipper::CheckEntryPath(f.archived); !reason.empty())
            throw engine::ArgumentError("DirectoryZipper: the path \"" + DirectoryUnzipper::Printable(f.archived) +
                                        "\" cannot be archived: " + reason);
        // The caller's rule runs after the format's own rules, so it is only asked about paths
        // that already passed them.
        if (pathCheck) {
            if (std::string reason = pathCheck(f.archived); !reason.empty())
                throw engine::ArgumentError("DirectoryZipper: the path \"" + DirectoryUnzipper::Printable(f.archived) +
                                            "\" cannot be archived: " + reason);
        }
        // Two different files can meet here because of the shortened suffix: "x.lua" and
        // "x.lua.bytes" in one folder both become "/x.lua".
        if (i > 0 && files[i - 1].archived == f.archived)
            throw engine::ArgumentError("DirectoryZipper: \"" + files[i - 1].file + "\" and \"" + f.file +
                                        "\" would both be archived as \"" + DirectoryUnzipper::Printable(f.archived) + "\"");
    }
    // The entry count is a signed 32-bit field, and Start() narrows the list's size to it without
    // a further test.
    if (files.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw engine::ArgumentError("DirectoryZipper: too many files for one archive");
}

}  // namespace

DirectoryZipper::DirectoryZipper(std::string sourcePath, std::string outputPath)
    : _sourcePath(std::move(sourcePath)), _outputPath(std::move(outputPath)) {}

namespace {

[[noreturn]] void FailIO(const std::string& text, int err) {
    throw engine::IOError("DirectoryZipper: " + text + ": " + std::error_code(err, std::generic_category()).message());
}

// A write may take fewer bytes than offered, so the loop advances by what was taken. A result of 0
// is reported as a full disk, since repeating it could loop forever.
void WriteAll(int fd, const void* data, std::size_t size, const std::string& output) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) FailIO("cannot write the archive file \"" + output + "\"", n < 0 ? errno : ENOSPC);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Appends exactly size bytes of the file open as in to the archive open as out: inside the
// kernel where the file systems allow it, else through a bounded buffer.
class Copier {
public:
    explicit Copier(std::string output) : _output(std::move(output)) {}

    // Both offsets are null, so the kernel copy advances the file positions of in and out
    // themselves. The read loop below can therefore take over in the middle of a file, with size
    // holding what is still missing. Requests are capped at 8 MiB: 20 MiB are asked for as 8, 8
    // and 4 when each is fully served.
    void Copy(int in, std::uint64_t size, int out, const std::string& file) {
        while (size > 0 && _kernelCopy) {
            const ssize_t got = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(std::min<std::uint64_t>(size, 8u << 20)), 0);
            if (got < 0) {
                if (errno == EINTR) continue;
                // These errors say that the kernel cannot copy between this pair of files, not
                // that the data is unreadable. The flag stays off for the rest of the run, so
                // later files go straight to the buffer.
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) {
                    _kernelCopy = false;
                    break;
                }
                FailIO("cannot pack \"" + file + "\"", errno);
            }
            // The header with the full length is already in the archive, so a file that ends early
            // has to fail the run. Padding or stopping short would shift every entry after it.
            if (got == 0) Shrunk(file);
            size -= static_cast<std::uint64_t>(got);
        }
        if (size == 0) return;
        if (_piece.empty()) _piece.resize(1u << 20);
        while (size > 0) {
            // Never asks for more than the announced length, so a file that grew since it was
            // measured is cut there and still matches its header.
            const ssize_t got = ::read(in, _piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size, _piece.size())));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) FailIO("cannot read \"" + file + "\"", errno);
            if (got == 0) Shrunk(file);
            WriteAll(out, _piece.data(), static_cast<std::size_t>(got), _output);
            size -= static_cast<std::uint64_t>(got);
        }
    }

private:
    [[noreturn]] static void Shrunk(const std::string& file) {
        throw engine::IOError("DirectoryZipper: \"" + file + "\" got shorter while it was packed");
    }

    std::string _output;
    bool _kernelCopy = true;
    engine::Bytes _piece;
};

// Lowest byte first, whatever the machine's own order: 258 is stored as 02 01 00 00.
void PutInt32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void DirectoryZipper::Start() {
    if (_sourcePath.empty()) throw engine::ArgumentError("DirectoryZipper: no folder to pack");
    if (_outputPath.empty()) throw engine::ArgumentError("DirectoryZipper: no archive file to write");
    const std::string source = StripTrailingSlashes(_sourcePath);

    std::vector<SourceFile> files = ListFiles(source, _outputPath);
    CheckPaths(files, pathCheck);
    const auto count = static_cast<std::int32_t>(files.size());

    // File by file into the temporary file of the save: only one file's header is held at a
    // time, whatever the size of the tree.
    std::uint64_t written = 0;
    Copier copier(_outputPath);
    // Returns true or throws. The descriptor belongs to the save, which closes it, so it must not
    // be closed here.
    const auto fill = [&](int out) {
        std::uint8_t header[1 + 255 + 4];
        PutInt32(header, static_cast<std::uint32_t>(count));
        WriteAll(out, header, 4, _outputPath);
        written = 4;
        if (progress) progress->SetProgress(0, count);
        for (std::int32_t i = 0; i < count; ++i) {
            const SourceFile& f = files[static_cast<std::size_t>(i)];
            const int in = ::open(f.file.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0) FailIO("cannot open \"" + f.file + "\"", errno);
            try {
                // Measured on the open descriptor, so the size belongs to the very file that is
                // copied, even if the name is replaced meanwhile.
                struct stat st {};
                if (::fstat(in, &st) != 0) FailIO("cannot read \"" + f.file + "\"", errno);
                const auto size = static_cast<std::uint64_t>(st.st_size);
                if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                    throw engine::ArgumentError("DirectoryZipper: \"" + f.file + "\" is " + std::to_string(size) +
                                                " bytes; an archived file holds at most 2147483647");
                ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
                header[0] = static_cast<std::uint8_t>(f.archived.size());
                std::memcpy(header + 1, f.archived.data(), f.archived.size());
                PutInt32(header + 1 + f.archived.size(), static_cast<std::uint32_t>(size));
                // The path "/a.txt" has 6 bytes, so its header takes 1 + 6 + 4 = 11. With 100
                // bytes of data the entry adds 111 to written.
                WriteAll(out, header, 1 + f.archived.size() + 4, _outputPath);
                copier.Copy(in, size, out, f.file);
                written += 1 + f.archived.size() + 4 + size;
            } catch (...) {
                ::close(in);
                // Passed on unchanged: the save removes its temporary file and lets the exception
                // through to the caller of Start().
                throw;
            }
            ::close(in);
            // Reports the index of the entry just packed, so four files end at 3 of 4. The end of
            // the run is shown by isDone and not by the progress.
            if (progress) progress->SetProgress(i, count);
        }
        return true;
    };
    // Cleared so that an error left over from listing the tree is not quoted as the reason for a
    // failed save.
    errno = 0;
    if (!FileUtil::SaveFileStreamed(_outputPath, fill, false)) {
        const int err = errno;
        throw engine::IOError("DirectoryZipper: cannot write the archive file \"" + _outputPath + "\"" +
                              (err != 0 ? ": " + std::error_code(err, std::generic_category()).message() : std::string()));
    }
    // Set only once the archive stands under its final name. A run that throws leaves the results
    // of an earlier one in place.
    _entryCount = count;
    _archiveSize = written;
    isDone = true;
}

}  // namespace Framework
