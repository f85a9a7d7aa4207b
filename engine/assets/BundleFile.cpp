/*
 * Opens a bundle file, validates its header and index, and then serves entry bytes by absolute
 * offset. Open runs in strict order, since each step depends on the one before: file size, header,
 * index, path map. A failure returns nullptr with the reason in error, and dropping the half-built
 * object closes the descriptor.
 */
#include "engine/assets/BundleFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

BundleFile::~BundleFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool BundleFile::ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t length, std::string& error) const {
    std::size_t done = 0;
    while (done < length) {
        // pread takes an explicit offset and leaves the descriptor's file position alone, so reads
        // do not disturb one another. It may return fewer bytes than asked, hence the loop.
        ssize_t n = ::pread(fd_, dst + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            // A signal interrupted the call before any data arrived; the same range is tried
            // again.
            if (errno == EINTR) continue;
            error = std::string("read failed: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) {
            // Reading 20 bytes at offset 90 of a 100-byte file stops with done at 10 and reports
            // that the file ends at byte 100, 110 needed.
            error = "truncated: the file ends at byte " + std::to_string(offset + done) + ", " +
                    std::to_string(offset + length) + " needed";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Only completed reads are counted. Relaxed order is enough for a plain total that orders no
    // other data.
    bytesRead_.fetch_add(length, std::memory_order_relaxed);
    return true;
}

std::shared_ptr<BundleFile> BundleFile::Open(const std::string& path, std::string& error) {
    std::shared_ptr<BundleFile> f(new BundleFile());
    f->path_ = path;
    f->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f->fd_ < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(f->fd_, &st) != 0) {
        error = std::string("cannot read the file's size: ") + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return nullptr;
    }
    // The size is taken once here, and both the header and the index are parsed against it.
    f->size_ = static_cast<std::uint64_t>(st.st_size);
    f->device_ = static_cast<std::uint64_t>(st.st_dev);
    f->inode_ = static_cast<std::uint64_t>(st.st_ino);

    std::uint8_t head[BundleFormat::kHeaderSize];
    // Capped at the file size so that a file shorter than a header still reaches ParseHeader
    // instead of failing in ReadAt.
    std::size_t headSize = f->size_ < BundleFormat::kHeaderSize ? static_cast<std::size_t>(f->size_) : BundleFormat::kHeaderSize;
    if (!f->ReadAt(0, head, headSize, error)) return nullptr;
    BundleFormat::Header header;
    if (!BundleFormat::ParseHeader(head, headSize, f->size_, header, error)) return nullptr;

    // The buffer size comes from the file itself, so ParseHeader has to accept the header first.
    Bytes index(static_cast<std::size_t>(header.indexLength));
    if (!f->ReadAt(BundleFormat::kHeaderSize, index.data(), index.size(), error)) return nullptr;
    if (!BundleFormat::ParseIndex(index.data(), index.size(), header, f->size_, f->entries_, error)) return nullptr;
    f->byPath_.reserve(f->entries_.size());
    // The map stores positions in entries_, and emplace keeps the first one if a path occurs
    // twice.
    for (std::size_t i = 0; i < f->entries_.size(); ++i) f->byPath_.emplace(f->entries_[i].path, i);
    return f;
}

// The pointer refers into entries_, so it is valid only while this BundleFile lives.
const BundleFormat::Entry* BundleFile::Find(const std::string& assetPath) const {
    auto it = byPath_.find(assetPath);
    return it == byPath_.end() ? nullptr : &entries_[it->second];
}

bool BundleFile::Read(const BundleFormat::Entry& entry, Bytes& out, std::string& error) const {
    out.resize(static_cast<std::size_t>(entry.length));
    // An empty entry succeeds without touching the file and leaves out empty.
    if (entry.length == 0) return true;
    return ReadAt(entry.offset, out.data(), out.size(), error);
}

}  // namespace engine
