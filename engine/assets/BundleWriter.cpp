/*
 * Collects entries in memory and writes them out as one bundle. Add checks each path and records
 * it both in entries_, which keeps the order, and in paths_, which answers duplicate lookups;
 * AddFile ends in Add as well. Write leaves the writer unchanged, so it can be called again, and
 * it goes through a temporary file whose rename is the last step that can fail.
 */
#include "engine/assets/BundleWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "engine/assets/BundleFormat.h"
#include "engine/core/Errors.h"

namespace engine {

namespace {

// Together with the process id this gives each Write its own temporary name, even when several
// threads write the same target.
std::atomic<unsigned> g_tempCounter{0};

// write may accept only part of the data, so the loop advances by what was taken. On failure errno
// is left for the caller to read; a length of zero succeeds without a call.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

// All checks run before either container changes, so a rejected entry leaves the writer as it was.
void BundleWriter::Add(const std::string& assetPath, AssetKind kind, Bytes bytes) {
    if (assetPath.empty()) throw ArgumentError("bundle entry: the asset path is empty");
    if (assetPath.size() > BundleFormat::kMaxPathLength)
        throw ArgumentError("bundle entry: the asset path is longer than 65535 bytes");
    if (assetPath.find('\0') != std::string::npos) throw ArgumentError("bundle entry: the asset path contains a NUL byte");
    if (Contains(assetPath)) throw ArgumentError("bundle entry: \"" + assetPath + "\" was already added");
    paths_.insert(assetPath);
    entries_.push_back({assetPath, kind, std::move(bytes)});
}

// The kind follows assetPath, not filePath, so a source file may have any extension.
void BundleWriter::AddFile(const std::string& assetPath, const std::string& filePath) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) throw IOError("cannot read \"" + filePath + "\": " + std::strerror(errno));
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw IOError("cannot read \"" + filePath + "\"");
    Add(assetPath, AssetKindFromPath(assetPath), std::move(bytes));
}

bool BundleWriter::Contains(const std::string& assetPath) const { return paths_.count(assetPath) != 0; }

void BundleWriter::Write(const std::string& outPath, bool flushToStorage) const {
    namespace fs = std::filesystem;
    std::vector<BundleFormat::Entry> index;
    index.reserve(entries_.size());
    // The offsets are placeholders that EncodeHeaderAndIndex fills in from the lengths.
    for (const auto& e : entries_) index.push_back({e.path, e.kind, 0, e.bytes.size()});
    Bytes head = BundleFormat::EncodeHeaderAndIndex(index);

    fs::path target(outPath);
    fs::path folder = target.parent_path();
    std::error_code ec;
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) throw IOError("cannot create the folder of \"" + outPath + "\": " + ec.message());
    }
    // The temporary file sits beside the target because rename cannot cross file systems. O_EXCL
    // below makes an existing file of that name an error instead of overwriting it.
    std::string temp = outPath + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw IOError("cannot create \"" + temp + "\": " + std::strerror(errno));
    bool ok = WriteAll(fd, head.data(), head.size());
    for (std::size_t i = 0; ok && i < entries_.size(); ++i) ok = WriteAll(fd, entries_[i].bytes.data(), entries_[i].bytes.size());
    // Saved at once, because the close and unlink calls below may change errno.
    int err = ok ? 0 : errno;
    if (ok && flushToStorage && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // close can report a delayed write error, so it counts as a failure, but an earlier error
    // keeps its own code.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), outPath.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        throw IOError("cannot write \"" + outPath + "\": " + std::strerror(err));
    }
    if (!flushToStorage) return;
    // Flushing the folder makes the rename itself durable. A failure here is ignored, since the
    // new bundle is already in place.
    int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace engine
