#pragma once
// Copies of the demo's app package and content-server folder for runs against a server on a
// port of the test's choosing. The demo's start-up files name their servers as
// "http://127.0.0.1:8765" (the port scripts/demo.sh serves on); the copy's top-level text files
// name the test's server instead, and everything else is linked to the original.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace apptest {

inline constexpr const char* DemoServerUrl = "http://127.0.0.1:8765";

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes `to` (created when missing) hold the entries of `from`: top-level ".txt" files copied
// with every DemoServerUrl replaced by serverUrl, the rest as symbolic links.
inline void CopyWithServer(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& serverUrl) {
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (entry.is_regular_file() && entry.path().extension() == ".txt") {
            std::string text = ReadAll(entry.path());
            const std::string needle = DemoServerUrl;
            for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + serverUrl.size()))
                text.replace(at, needle.size(), serverUrl);
            std::ofstream(target, std::ios::binary) << text;
        } else {
            fs::create_symlink(fs::absolute(entry.path()), target);
        }
    }
}

}  // namespace apptest
