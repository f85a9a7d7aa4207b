#pragma once
// An append-only file of JSON lines, one object a line, that a person and a test can read back
// (the content server's error reports, the desktop host's statistics log). It is opened on the
// first line and kept open; only a regular file is written to: a symbolic link, a folder or a
// FIFO (opened without waiting for a reader) is refused. Its size is capped: a line that would
// take it past maxBytes is not written. Texts that are not UTF-8 are written with replacement
// characters rather than refused. Not thread-safe: the owner serialises its calls.
#include <filesystem>
#include <string>

#include "engine/core/Json.h"

namespace host {

class JsonLinesFile {
public:
    enum class Result { Written, Full, Failed };

    JsonLinesFile(std::filesystem::path path, long long maxBytes);
    ~JsonLinesFile();
    JsonLinesFile(const JsonLinesFile&) = delete;
    JsonLinesFile& operator=(const JsonLinesFile&) = delete;

    // Appends the value's compact form and a newline. A file that cannot be opened is tried
    // again at the next call; error() says why the last call failed.
    Result Append(const engine::Json& line);
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

    // The time now as the lines' "time" field gives it: "2027-01-03T19:30:00.125Z" (UTC).
    static std::string UtcNow();

private:
    std::filesystem::path path_;
    long long maxBytes_;
    int fd_ = -1;
    long long bytes_ = 0;
    std::string error_;
};

}  // namespace host
