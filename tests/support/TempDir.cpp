/*
 * Gives tests a folder that lives as long as its object, and reads and writes whole files in
 * binary mode, so bytes pass unchanged. The Bytes versions go through the text ones.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir(std::string_view tag) {
    std::string pattern = (fs::temp_directory_path() / ("qb-" + std::string(tag) + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, std::string_view content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so the check below also sees errors from the last write.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const fs::path& path, const engine::Bytes& content) {
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

engine::Bytes ReadBytes(const fs::path& path) {
    const std::string s = ReadFile(path);
    return engine::Bytes(s.begin(), s.end());
}

}  // namespace testsupport
