#pragma once
// Builds a bundle file: entries are added by asset path (with their kind, or the kind their
// extension names) and written in the order they were added. Write replaces the target file
// atomically: a temporary file in the same folder is written, flushed to disk and renamed
// over the target, so a reader sees the old bundle or the new one, never a part.
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/assets/AssetKind.h"
#include "engine/core/Bytes.h"

namespace engine {

class BundleWriter {
public:
    // Throws engine::ArgumentError for an empty path, a path longer than 65535 bytes or with
    // a NUL byte, or a path already added.
    void Add(const std::string& assetPath, AssetKind kind, Bytes bytes);
    void Add(const std::string& assetPath, Bytes bytes) { Add(assetPath, AssetKindFromPath(assetPath), std::move(bytes)); }
    // Reads the file now; the kind comes from the asset path's extension. Throws
    // engine::IOError naming the file when it cannot be read.
    void AddFile(const std::string& assetPath, const std::string& filePath);

    bool Contains(const std::string& assetPath) const;
    std::size_t count() const { return entries_.size(); }

    // Writes the bundle to outPath, creating its folder. Throws engine::IOError naming the
    // file on failure; the previous file at outPath is then left as it was.
    // flushToStorage false leaves the flush to the caller (who writes many files and flushes
    // them together).
    void Write(const std::string& outPath, bool flushToStorage = true) const;

private:
    struct Pending {
        std::string path;
        AssetKind kind;
        Bytes bytes;
    };
    std::vector<Pending> entries_;
    std::unordered_set<std::string> paths_;
};

}  // namespace engine
