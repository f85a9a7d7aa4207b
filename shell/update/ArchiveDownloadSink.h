#pragma once
// The download of one update archive, straight into the partial file of the staging folder and
// through its MD5 digest as the bytes arrive, so that memory stays bounded whatever the size of
// the archive.
//
// The digest is not computed on the network thread: a worker of the sink reads the file back
// (from the page cache, in bounded pieces) right behind the writes and hashes it, so that
// receiving, writing and hashing overlap. A download that continues a partial file (the
// request asked for "Range: bytes=N-") is told by the response: a 206 whose Content-Range
// starts at N appends to the N bytes on disk, which the worker hashes first; a 200 starts the
// file again from nothing; a 206 for any other range is refused. When the response names a validator (a strong ETag, else
// Last-Modified) a note beside the file records the archive's url, its digest and that
// validator before the first byte is written, so that a start killed at any moment finds what
// it needs to continue the same file.
//
// The archive's size is known from its entry, so no server can make it larger: a response
// whose Content-Length disagrees with it (with what is left of it, for a continued one), or
// whose Content-Range names another total, is refused at its headers, and a body is stopped as
// soon as it passes that size, before the piece that passes it is written. A download that is
// spoilt so is removed.
//
// The network loop calls Open and Write; the main thread reads size(), and calls Close once it
// is done with the transfer (finished, failed or abandoned): from then on the sink refuses
// anything that still comes. The two sides meet under one mutex.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <span>
#include <string>
#include <vector>

#include "engine/net/DownloadSink.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace ResUpdate {

class ArchiveDownloadSink : public engine::DownloadSink {
public:
    // partialPath: the file the archive goes to; notePath: the note beside it. url and md5 are
    // the archive's, written into the note. resumeFrom: the bytes of partialPath that the
    // request asks the server to continue (0: none). size: the archive's size in bytes, from its
    // entry.
    ArchiveDownloadSink(std::string partialPath, std::string notePath, std::string url, std::string md5, std::uint64_t resumeFrom,
                        std::uint64_t size);
    ~ArchiveDownloadSink() override;
    ArchiveDownloadSink(const ArchiveDownloadSink&) = delete;
    ArchiveDownloadSink& operator=(const ArchiveDownloadSink&) = delete;

    bool Open(long status, const std::vector<Header>& headers) override;
    bool Write(std::span<const std::uint8_t> bytes) override;
    std::string failure() const override;

    // Main thread. Takes no more bytes and closes the file, flushed to storage when durable;
    // false when that fails (the reason is in failure()). Closing twice does nothing.
    bool Close(bool durable);
    // The MD5 digest (32 lower-case hexadecimal digits) of every byte of the file, kept ones
    // included; empty unless the response opened the sink, or when the file could not be read
    // back. Once closed.
    std::string Digest();

    // Bytes of the archive in the partial file: the kept ones until the response has shown
    // whether it continues them, then the file's length.
    std::uint64_t size() const { return _size.load(std::memory_order_relaxed); }
    // The response continued the kept bytes (206 from resumeFrom).
    bool continued() const;
    // What is on disk can never be continued: the server answered for another range, the kept
    // part could not be read, or the file could not be written (a full disk). The partial file
    // and its note are to be removed.
    bool spoilt() const;

private:
    bool Fail(std::string reason, bool spoil);
    bool WriteAll(const std::uint8_t* data, std::size_t n);
    // The worker: hashes the file from its start as far as it is written, until told to stop.
    void HashBehind();
    // Ends the worker: once it has hashed everything written (drain), or at once.
    void StopHashing(bool drain);

    const std::string _partialPath;
    const std::string _notePath;
    const std::string _url;
    const std::string _md5;
    const std::uint64_t _resumeFrom;
    const std::uint64_t _expectedSize;

    mutable std::mutex _mutex;
    int _fd = -1;
    int _readFd = -1;          // the worker's own descriptor of the file
    EVP_MD_CTX* _digest = nullptr;
    std::thread _hasher;
    std::mutex _hashMutex;
    std::condition_variable _hashWake;
    bool _hashStop = false;    // guarded by _hashMutex
    bool _hashDrain = false;   // guarded by _hashMutex
    bool _hashFailed = false;  // written by the worker, read after it has been joined

    bool _opened = false;
    bool _closed = false;
    bool _continued = false;
    bool _spoilt = false;
    std::string _failure;
    std::atomic<std::uint64_t> _size;
};

}  // namespace ResUpdate
