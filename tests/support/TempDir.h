#pragma once
// Temporary folders and whole-file helpers for tests and benchmarks.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/Bytes.h"

namespace testsupport {

// A new, empty folder below the system's temporary folder, made with mkdtemp so that parallel
// and repeated runs never share one; removed with everything in it when the object goes.
// Throws std::runtime_error when the folder cannot be made.
class TempDir {
public:
    explicit TempDir(std::string_view tag = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // The path of name inside the folder, as text.
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes the whole file, creating its parent folders. Throws std::runtime_error on failure.
void WriteFile(const std::filesystem::path& path, std::string_view content);
void WriteFile(const std::filesystem::path& path, const engine::Bytes& content);
// The whole file; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
engine::Bytes ReadBytes(const std::filesystem::path& path);

}  // namespace testsupport
