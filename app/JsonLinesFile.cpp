/*
 * Turns JSON values into lines at the end of one file, which the first Append opens and later
 * calls reuse. The opened descriptor is checked before it is kept, so the size cap and the writes
 * rest on a regular file. A byte count taken at opening and advanced by the writes decides whether
 * a line still fits.
 */
#include "app/JsonLinesFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>

namespace host {

JsonLinesFile::JsonLinesFile(std::filesystem::path path, long long maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}

JsonLinesFile::~JsonLinesFile() {
    if (fd_ >= 0) ::close(fd_);
}

JsonLinesFile::Result JsonLinesFile::Append(const engine::Json& line) {
    error_.clear();
    if (fd_ < 0) {
        // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader for ever.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0) {
            error_ = std::strerror(errno);
            return Result::Failed;
        }
        struct stat st {};
        // The check is on the open descriptor, so a path swapped meanwhile cannot change its
        // outcome. F_SETFL replaces the status flags: naming O_APPEND keeps it and drops
        // O_NONBLOCK.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
            error_ = "not a regular file";
            ::close(fd);
            return Result::Failed;
        }
        fd_ = fd;
        // What earlier runs wrote counts towards the cap.
        bytes_ = st.st_size;
    }
    const std::string text = line.dump(-1, ' ', false, engine::Json::error_handler_t::replace) + "\n";
    // Reaching the cap exactly is allowed: with maxBytes_ 100 and bytes_ 90, a 10-byte line,
    // newline included, is written and an 11-byte one is Full.
    if (bytes_ + static_cast<long long>(text.size()) > maxBytes_) return Result::Full;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? std::strerror(errno) : "nothing written";
            bytes_ += static_cast<long long>(done);
            return Result::Failed;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes_ += static_cast<long long>(text.size());
    return Result::Written;
}

std::string JsonLinesFile::UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = text;
    const std::string milli = std::to_string(ms);
    // Pads to three digits: 7 ms gives ".007Z".
    return out + "." + std::string(3 - std::min<std::size_t>(3, milli.size()), '0') + milli + "Z";
}

}  // namespace host
