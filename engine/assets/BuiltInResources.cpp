/*
 * Keeps one table from relative path to a view of bytes held elsewhere, which Add fills and Find
 * and Paths read. Find tries the exact path first and falls back to a search by stem when the path
 * has no extension. The table takes no lock.
 */
#include "engine/assets/BuiltInResources.h"

#include <filesystem>
#include <map>

#include "engine/core/Errors.h"

namespace engine {

namespace {

std::map<std::string, std::span<const std::uint8_t>>& Files() {
    // Built on first use, so Add can run from another file's static initialiser.
    static std::map<std::string, std::span<const std::uint8_t>> files;
    return files;
}

std::string Stem(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" comes back whole, "a/c.png" gives
    // "a/c".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

}  // namespace

void BuiltInResources::Add(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos)
        throw ArgumentError("built-in resource path '" + path + "' must be relative");
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") throw ArgumentError("built-in resource path '" + path + "' climbs out of its folder");
    Files()[path] = std::span<const std::uint8_t>(data, size);
}

bool BuiltInResources::Find(const std::string& path, std::string* file, std::span<const std::uint8_t>* bytes) {
    auto& files = Files();
    auto it = files.find(path);
    // "a/b" scans the keys starting with "a/b."; "a/b.x.png" is passed over because its stem is
    // "a/b.x".
    if (it == files.end() && Stem(path) == path) {
        // Without an extension: the first file (by name) of that name with one.
        for (auto f = files.lower_bound(path + "."); f != files.end() && f->first.compare(0, path.size() + 1, path + ".") == 0; ++f)
            if (Stem(f->first) == path) {
                it = f;
                break;
            }
    }
    if (it == files.end()) return false;
    if (file) *file = it->first;
    if (bytes) *bytes = it->second;
    return true;
}

std::vector<std::string> BuiltInResources::Paths() {
    std::vector<std::string> out;
    for (const auto& [path, bytes] : Files()) out.push_back(path);
    return out;
}

}  // namespace engine
