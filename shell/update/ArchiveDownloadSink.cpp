/*
 * Stores the body of an archive response in a partial file while a worker thread computes its MD5
 * by reading the file back. Open checks the headers, prepares the file and starts the worker; each
 * Write appends and then advances _size, which tells the worker how far it may read. Close joins
 * the worker, and only then does Digest give a value. _mutex serialises the methods called from
 * outside, while _hashMutex guards the worker's stop flags and wake-ups.
 */
#include "shell/update/ArchiveDownloadSink.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/core/Json.h"
#include "shell/res/FileUtil.h"

namespace ResUpdate {

namespace {

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Folds ASCII letters only, independent of the locale; header names compare without regard to
// case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The first header of that name wins. An absent header and an empty one both give an empty string.
std::string HeaderOf(const std::vector<engine::DownloadSink::Header>& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return {};
}

// A validator is sent back in If-Range and kept in a JSON note: printable ASCII of a sane
// length only (a server's bytes that are not UTF-8 made the note's encoding throw on the
// network thread).
bool UsableValidator(const std::string& v) {
    return !v.empty() && v.size() <= 1024 && std::all_of(v.begin(), v.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The validator that lets a later request continue this response: its strong ETag, else its
// Last-Modified date; empty when there is none that can be used.
std::string ValidatorOf(const std::vector<engine::DownloadSink::Header>& headers) {
    // A weak ETag ("W/...") does not promise identical bytes, so it cannot vouch for joining two
    // parts; the date is tried instead.
    if (std::string etag = HeaderOf(headers, "ETag"); UsableValidator(etag) && etag.rfind("W/", 0) != 0) return etag;
    if (std::string date = HeaderOf(headers, "Last-Modified"); UsableValidator(date)) return date;
    return {};
}

}  // namespace

ArchiveDownloadSink::ArchiveDownloadSink(std::string partialPath, std::string notePath, std::string url, std::string md5,
                                         std::uint64_t resumeFrom, std::uint64_t size)
    : _partialPath(std::move(partialPath)),
      _notePath(std::move(notePath)),
      _url(std::move(url)),
      _md5(std::move(md5)),
      _resumeFrom(resumeFrom),
      _expectedSize(size),
      _size(resumeFrom) {}

// The worker uses _readFd and _digest, so it is joined before either is released. Destroying a
// running std::thread would also end the program.
ArchiveDownloadSink::~ArchiveDownloadSink() {
    StopHashing(false);
    if (_fd >= 0) ::close(_fd);
    if (_readFd >= 0) ::close(_readFd);
    EVP_MD_CTX_free(_digest);
}

// Call with _mutex held. It returns false so that callers can fail in one statement. A later
// reason replaces an earlier one, but a spoilt mark stays once set; being stopped or failing to
// flush does not set it.
bool ArchiveDownloadSink::Fail(std::string reason, bool spoil) {
    _failure = std::move(reason);
    _spoilt = _spoilt || spoil;
    return false;
}

bool ArchiveDownloadSink::Open(long status, const std::vector<Header>& headers) {
    std::lock_guard lock(_mutex);
    if (_closed) return Fail("the download was stopped", false);
    if (_opened) return Fail("the archive response opened twice", true);
    _opened = true;
    std::uint64_t from = 0;
    if (status == 206) {
        const std::string range = HeaderOf(headers, "Content-Range");
        // With 500 bytes kept, the range must begin "bytes 500-"; the dash keeps "bytes 5000-"
        // from matching. A 206 without a range request is refused too.
        if (_resumeFrom == 0 || range.rfind("bytes " + std::to_string(_resumeFrom) + "-", 0) != 0) {
            return Fail("the server answered the range " + std::to_string(_resumeFrom) + "- with " + range, true);
        }
        from = _resumeFrom;
        // "bytes N-M/total": the total, when named, is the archive's size.
        const std::size_t slash = range.find('/');
        const std::string total = slash == std::string::npos ? std::string() : range.substr(slash + 1);
        if (!total.empty() && total != "*" && total != std::to_string(_expectedSize)) {
            return Fail("the server answers for a file of " + total + " bytes, the archive has " + std::to_string(_expectedSize), true);
        }
    }
    // Also keeps the unsigned _expectedSize - from below from wrapping round.
    if (from > _expectedSize) return Fail("the kept part is larger than the archive's " + std::to_string(_expectedSize) + " bytes", true);
    // The length covers this response only: for an archive of 1000 bytes continued from 500 it
    // must be "500".
    if (const std::string length = HeaderOf(headers, "Content-Length"); !length.empty() && length != std::to_string(_expectedSize - from)) {
        return Fail("the server announces " + length + " bytes where the archive has " + std::to_string(_expectedSize - from) +
                        (from > 0 ? " more" : ""),
                    true);
    }
    const std::string validator = (status == 200 || status == 206) ? ValidatorOf(headers) : std::string();
    if (from == 0) {
        // A fresh start: the old note goes first, so that no note ever stands for bytes it
        // does not describe.
        std::error_code ec;
        std::filesystem::remove(_notePath, ec);
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(_partialPath).parent_path(), ec);
    // Opened without O_TRUNC, since a continued download needs the kept bytes; ftruncate sets the
    // length below.
    _fd = ::open(_partialPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (_fd < 0) return Fail("the archive could not be written to " + _partialPath + ": " + ErrnoText(errno), true);
    _digest = EVP_MD_CTX_new();
    if (!_digest || EVP_DigestInit_ex(_digest, EVP_md5(), nullptr) != 1) return Fail("MD5 is not available", true);
    if (from > 0) {
        // Must come before ftruncate, which would lengthen a file that is too short with zero
        // bytes and hide the gap.
        struct stat st {};
        if (::fstat(_fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < from) {
            return Fail("the kept part of " + _partialPath + " is shorter than " + std::to_string(from) + " bytes", true);
        }
    }
    // Drops whatever lies beyond the accepted start. When the server sends the whole archive, from
    // is 0 and the file is emptied.
    if (::ftruncate(_fd, static_cast<off_t>(from)) != 0 || ::lseek(_fd, static_cast<off_t>(from), SEEK_SET) < 0) {
        return Fail("the archive could not be written to " + _partialPath + ": " + ErrnoText(errno), true);
    }
    _continued = from > 0;
    // Set before the worker starts. The worker begins at byte 0, so the kept part is hashed along
    // with the new bytes and the digest covers the whole archive.
    _size.store(from, std::memory_order_release);
    _readFd = ::open(_partialPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (_readFd < 0) return Fail("the archive " + _partialPath + " could not be read back: " + ErrnoText(errno), true);
    // The thread starts last because it uses the digest, the read descriptor and _size at once.
    try {
        _hasher = std::thread([this] { HashBehind(); });
    } catch (const std::system_error& e) {
        return Fail(std::string("no thread to hash the archive: ") + e.what(), true);
    }
    // Saved before any body byte arrives, so that an interrupted download already has its note. A
    // continued response without a usable validator leaves the existing note in place.
    if (!validator.empty()) {
        engine::Json note = engine::Json::object();
        note["url"] = _url;
        note["md5"] = _md5;
        note["validator"] = validator;
        // Without its note the partial file is simply fetched again: a failed save, or one lost
        // to a power cut, costs no more. So the note is not flushed to storage.
        const std::string text = engine::JsonText(note);
        Framework::FileUtil::SaveFileStreamed(
            _notePath, [&](int fd) { return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()); }, false);
    } else if (from == 0) {
        std::filesystem::remove(_notePath, ec);
    }
    return true;
}

// Reads up to _size and never past it, in blocks of at most 1 MiB: with 2.5 MiB written it takes
// 1, 1 and 0.5 MiB, then waits for more. Hashing from the file keeps the digest work out of Write.
void ArchiveDownloadSink::HashBehind() {
    constexpr std::size_t Block = 1 << 20;
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[Block]);
    std::uint64_t at = 0;
    for (;;) {
        // The acquire pairs with the release in Write, so the bytes counted by _size are already
        // in the file.
        std::uint64_t written = _size.load(std::memory_order_acquire);
        if (at >= written) {
            std::unique_lock lock(_hashMutex);
            _hashWake.wait(lock, [&] { return _hashStop || _size.load(std::memory_order_acquire) > at; });
            written = _size.load(std::memory_order_acquire);
            // On a drain the worker leaves only once it has caught up with the written size;
            // otherwise the digest would lack the last blocks.
            if (_hashStop && (!_hashDrain || at >= written)) return;
            continue;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(Block, written - at));
        const ssize_t n = ::pread(_readFd, block.get(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        // Reading 0 bytes means that the file is shorter than _size says. The failure does not
        // stop the download; it makes Digest return an empty string.
        if (n <= 0 || EVP_DigestUpdate(_digest, block.get(), static_cast<std::size_t>(n)) != 1) {
            _hashFailed = true;
            return;
        }
        at += static_cast<std::uint64_t>(n);
    }
}

// Can be called again, or without a worker: it then only sets the flags. The flags change under
// _hashMutex so that the worker cannot miss them between its check and its wait.
void ArchiveDownloadSink::StopHashing(bool drain) {
    {
        std::lock_guard lock(_hashMutex);
        _hashStop = true;
        _hashDrain = drain;
    }
    _hashWake.notify_one();
    // Close waits here while holding _mutex, so the worker must never take that mutex.
    if (_hasher.joinable()) _hasher.join();
}

// A write may take fewer bytes than asked, so the loop goes on with the remainder; an interrupted
// call is repeated.
bool ArchiveDownloadSink::WriteAll(const std::uint8_t* data, std::size_t n) {
    const auto& sys = Framework::FileUtil::Calls();
    while (n > 0) {
        const ssize_t w = sys.write(_fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            const int err = w < 0 ? errno : ENOSPC;
            return Fail("the archive could not be written to " + _partialPath + ": " + ErrnoText(err), true);
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ArchiveDownloadSink::Write(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(_mutex);
    if (_closed) return Fail("the download was stopped", false);
    if (_fd < 0) return Fail("the archive file is not open", true);
    // Checked before anything is written: with 990 of 1000 bytes stored, a block of 20 is refused
    // whole. The min keeps the subtraction from wrapping. A relaxed load is enough, as _size
    // changes only under _mutex.
    if (bytes.size() > _expectedSize - std::min(_expectedSize, _size.load(std::memory_order_relaxed))) {
        return Fail("the download passes the archive's size of " + std::to_string(_expectedSize) + " bytes", true);
    }
    // On failure _size stays as it was, so the worker does not read a block that was written in
    // part.
    if (!WriteAll(bytes.data(), bytes.size())) return false;
    {
        // Under the worker's mutex, so that it cannot miss the wake-up between its look at the
        // size and its wait.
        std::lock_guard hashLock(_hashMutex);
        _size.fetch_add(bytes.size(), std::memory_order_release);
    }
    _hashWake.notify_one();
    return true;
}

std::string ArchiveDownloadSink::failure() const {
    std::lock_guard lock(_mutex);
    return _failure;
}

// The first call does the work; a later one only reports whether a failure is recorded. From then
// on Open and Write refuse.
bool ArchiveDownloadSink::Close(bool durable) {
    std::lock_guard lock(_mutex);
    if (_closed) return _failure.empty();
    _closed = true;
    // A download that ended well is hashed to its end; any other is not hashed further.
    StopHashing(_failure.empty());
    if (_readFd >= 0) ::close(_readFd);
    _readFd = -1;
    if (_fd < 0) return true;
    bool ok = true;
    if (durable && ::fdatasync(_fd) != 0) ok = Fail("the archive could not be flushed to storage: " + ErrnoText(errno), false);
    // The descriptor is closed even after a failed flush, but its error is recorded only when the
    // flush succeeded, so the first reason is kept.
    if (::close(_fd) != 0 && ok) ok = Fail("the archive could not be written to " + _partialPath + ": " + ErrnoText(errno), true);
    _fd = -1;
    return ok;
}

// Empty until an opened sink is closed, because only then is the worker joined and _digest free to
// use. Finalising ends the digest context, so the caller should keep the result.
std::string ArchiveDownloadSink::Digest() {
    std::lock_guard lock(_mutex);
    if (!_opened || !_digest || !_closed || _hashFailed) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_digest, digest, &length) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string out(static_cast<std::size_t>(length) * 2, '0');
    // Two lower-case hex digits per byte, high half first: 0xA7 becomes "a7", and the 16 bytes of
    // an MD5 give 32 characters.
    for (unsigned int i = 0; i < length; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return out;
}

// True once Open has accepted a partial response and cut the file to the kept length; false when
// the archive starts from byte 0.
bool ArchiveDownloadSink::continued() const {
    std::lock_guard lock(_mutex);
    return _continued;
}

bool ArchiveDownloadSink::spoilt() const {
    std::lock_guard lock(_mutex);
    return _spoilt;
}

}  // namespace ResUpdate
