#pragma once
// Unpacks a directory archive (see DirectoryZipper.h for the format) below an output folder, on
// a worker thread of its own. The caller polls isDone (once per frame, say); progress tells how
// far the worker is. When isDone reads true (acquire), every file is written and GetError()
// says whether the archive was unpacked whole (empty) or why it stopped.
//
// The worker writes nothing outside the output folder. The whole archive is checked before the
// first file is written (a first pass over the entry headers): entry paths must begin with "/",
// have no empty, "." or ".." component, no back-slash, no control byte and be valid UTF-8; no
// entry may be a file where another needs a folder ("/a" and "/a/b"), in either order; counts
// and lengths must be non-negative and fit in the bytes that remain; nothing may follow the
// last entry. Folders are created
// without following symbolic links, and an existing symbolic link where a file or folder is to
// be written stops the extraction instead of being written through. An existing file is
// replaced by a new one (unlinked first, so a hard link to it elsewhere keeps its content).
// Files (mode 0666) and folders (0777) get their permissions from the process umask. They are
// written with plain writes, without a flush to storage; whoever needs durability syncs
// afterwards. An archive with more than a few MiB of file data is written by up to four
// writers side by side, each taking runs of entries in archive order (of entries with the same
// path only the last is written, so the result is the archive's order all the same); the
// worker returns when all of them are done. The output folder itself is created with its missing parents and may be reached
// through symbolic links: it is the caller's choice, only what lies below it is checked. Files written before a file-system failure stay on disk.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/Bytes.h"
#include "shell/res/DirectoryZipProgress.h"

namespace Framework {

class DirectoryUnzipper {
public:
    DirectoryUnzipper(engine::Bytes buffer, std::string outputPath);
    // Over archive bytes held by owner (a mapped file, a shared download), which the unzipper
    // keeps alive until it is destroyed; the bytes must not change meanwhile.
    DirectoryUnzipper(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes, std::string outputPath);
    // Over an archive file, read in bounded pieces (a buffer of a few MiB per writer): the memory
    // used does not grow with the archive's size (only with its number of entries).
    struct ArchiveFile {
        std::string path;
    };
    DirectoryUnzipper(ArchiveFile file, std::string outputPath);
    // A running extraction stops after the entry it is writing; the worker is joined.
    ~DirectoryUnzipper();
    DirectoryUnzipper(const DirectoryUnzipper&) = delete;
    DirectoryUnzipper& operator=(const DirectoryUnzipper&) = delete;

    // Starts the worker and returns at once. Starting twice raises engine::InvalidOperationError.
    void Start();

    // Set (release) by the worker after everything else, also when it fails.
    std::atomic<bool> isDone{false};
    std::shared_ptr<DirectoryZipProgress> progress;

    // Why the extraction failed, naming the entry where there is one; empty while running and
    // after a complete extraction.
    std::string GetError() const;

    // A rule of the caller's own that every entry path must pass as well (a reason refuses the
    // whole archive, naming the entry, before anything is written); called on the worker.
    // Set before Start.
    void SetPathCheck(std::function<std::string(std::string_view path)> check);

    // With true, the writeback of each file to storage is started as soon as it is written
    // (sync_file_range, without waiting), for a caller that flushes the files afterwards: the
    // flush then finds most of the data on its way. Set before Start.
    void SetStartWriteback(bool start);

    // The rules an archived path must follow: empty when path is acceptable, else the reason.
    static std::string CheckEntryPath(std::string_view path);
    // path for a message: control bytes (and every byte of invalid UTF-8 above 0x7F) as \xNN.
    static std::string Printable(std::string_view path);

private:
    void Run() noexcept;
    void Extract();

    engine::Bytes _buffer;
    std::shared_ptr<const void> _owner;
    std::span<const std::uint8_t> _bytes;  // the archive: into _buffer or held by _owner
    std::string _archivePath;              // or this file
    bool _fromFile = false;
    std::string _outputPath;
    std::function<std::string(std::string_view)> _pathCheck;
    bool _startWriteback = false;
    std::string _error;                    // written by the worker before isDone
    std::atomic<bool> _stop{false};
    bool _started = false;
    std::thread _worker;
};

}  // namespace Framework
