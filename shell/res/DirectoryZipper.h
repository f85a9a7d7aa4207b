#pragma once
// Packs a folder tree into a directory archive file. The format (integers little-endian, no
// header, compression or checksum):
//   count    signed 32-bit     number of entries
//   entries  count times:      path   one length byte, then that many bytes of UTF-8: the
//                                     file's path below the folder with a leading "/"
//                              data   signed 32-bit length, then the file's bytes
// Every regular file below the folder is packed (symbolic links to files are read; linked
// folders are not entered), in byte order of the archived paths, so that the same tree always
// gives the same archive. Script files stored as "x.lua.bytes" are archived as "x.lua".
//
// Start() checks every path before it reads a file: a path over 255 bytes of UTF-8, one that
// DirectoryUnzipper would refuse, or two files that map to the same archived path stop the run
// with engine::ArgumentError naming the path. The archive is written file by file (the file data
// is copied inside the kernel where it can be), so memory does not grow with the size of the
// tree, into a temporary file that is renamed over the target at the end: a failed run leaves
// no archive and no partial file behind (and keeps an earlier archive of that name as it was).
// The archive is not flushed to storage; whoever needs it durable syncs it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/res/ICodeProgress.h"

namespace Framework {

class DirectoryZipper {
public:
    DirectoryZipper(std::string sourcePath, std::string outputPath);

    // Packs on the calling thread and sets isDone. Raises engine::ArgumentError for a tree the
    // format cannot hold and engine::IOError when the file system fails.
    void Start();

    bool isDone = false;
    // A rule of the caller's own that every archived path must pass as well: a reason stops
    // Start() with engine::ArgumentError naming the path, before anything is written.
    std::function<std::string(std::string_view path)> pathCheck;
    // Told (entry index, entry count) while packing, when set.
    std::shared_ptr<ICodeProgress> progress;

    // Results of the last Start().
    std::int32_t GetEntryCount() const { return _entryCount; }
    std::uint64_t GetArchiveSize() const { return _archiveSize; }

private:
    std::string _sourcePath;
    std::string _outputPath;
    std::int32_t _entryCount = 0;
    std::uint64_t _archiveSize = 0;
};

}  // namespace Framework
