#pragma once
// An open bundle file: its index in memory and the file descriptor its entries are read from
// on demand (pread, so reads from several threads at once are safe). Opening reads the header
// and the index only. Nothing here touches engine state: it is used on worker threads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/BundleFormat.h"
#include "engine/core/Bytes.h"

namespace engine {

class BundleFile {
public:
    ~BundleFile();
    BundleFile(const BundleFile&) = delete;
    BundleFile& operator=(const BundleFile&) = delete;

    // Opens path and reads its index. Returns nullptr with the reason in error when the file
    // is missing or unreadable, is not a bundle, is truncated, or its index is corrupt.
    static std::shared_ptr<BundleFile> Open(const std::string& path, std::string& error);

    const std::string& path() const { return path_; }
    std::uint64_t fileSize() const { return size_; }
    // The file's identity (device and inode): two paths of one file have the same.
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }

    const std::vector<BundleFormat::Entry>& entries() const { return entries_; }
    // The entry of an asset path, or nullptr.
    const BundleFormat::Entry* Find(const std::string& assetPath) const;

    // The bytes of an entry. Returns false with the reason in error when the read fails or
    // the file has become shorter.
    bool Read(const BundleFormat::Entry& entry, Bytes& out, std::string& error) const;

    // Bytes read from the file so far (header, index and entries), for tests and tools.
    std::uint64_t bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

private:
    BundleFile() = default;
    bool ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t length, std::string& error) const;

    int fd_ = -1;
    std::string path_;
    std::uint64_t size_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::vector<BundleFormat::Entry> entries_;
    std::unordered_map<std::string, std::size_t> byPath_;
    mutable std::atomic<std::uint64_t> bytesRead_{0};
};

}  // namespace engine
