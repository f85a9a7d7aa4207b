/*
 * Turns a requested script name into the bytes of a file plus the chunk name Lua shows in
 * messages. The name is first given its ".lua" ending; an absolute one is then read directly,
 * while a relative one is cut back to its stem and put into the search patterns in the order they
 * were added, the first readable file winning. A loader made from a function asks that function
 * first and falls back to the same search. Nothing is cached, so a changed file is seen at the
 * next lookup.
 */
#include "engine/script/LuaFileLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace engine::script {

namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A pattern may hold several marks: "/lua/?/?.lua" with "ui" gives "/lua/ui/ui.lua". One without a
// mark yields the same path for any name.
std::string Substitute(const std::string& pattern, const std::string& name) {
    std::string out;
    for (char c : pattern) {
        if (c == '?') out += name;
        else out += c;
    }
    return out;
}

// The error_code overload keeps a missing path or a directory from throwing; both read as not
// found. An empty file is found, with zero bytes.
std::optional<engine::Bytes> ReadWhole(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return engine::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FunctionLoader final : public LuaFileLoader {
public:
    explicit FunctionLoader(Function f) : f_(std::move(f)) {}
    std::optional<LuaChunk> ReadFile(const std::string& fileName) override {
        // Calling an empty std::function throws, so it is tested first.
        if (f_) {
            if (auto chunk = f_(fileName)) return chunk;
        }
        return FindInSearchPaths(fileName);
    }

private:
    Function f_;
};

}  // namespace

std::string LuaFileLoader::WithLuaExtension(const std::string& name) {
    return EndsWith(name, ".lua") ? name : name + ".lua";
}

std::optional<LuaChunk> LuaFileLoader::ReadFile(const std::string& fileName) { return FindInSearchPaths(fileName); }

std::optional<LuaChunk> LuaFileLoader::FindInSearchPaths(const std::string& fileName) const {
    const std::string file = WithLuaExtension(fileName);
    if (std::filesystem::path(file).is_absolute()) {
        if (auto bytes = ReadWhole(file)) return LuaChunk{std::move(*bytes), "@" + file};
        return std::nullopt;
    }
    // The extension was just ensured, so four characters can be cut: "ui/Main.lua" becomes
    // "ui/Main" for the patterns.
    const std::string bare = file.substr(0, file.size() - 4);
    for (const std::string& pattern : searchPaths_) {
        const std::string path = Substitute(pattern, bare);
        if (auto bytes = ReadWhole(path)) return LuaChunk{std::move(*bytes), "@" + path};
    }
    return std::nullopt;
}

std::string LuaFileLoader::FindFileError(const std::string& fileName) {
    std::string name = fileName;
    if (EndsWith(name, ".lua")) name.resize(name.size() - 4);
    std::string text;
    for (const std::string& pattern : searchPaths_) text += "\n\tno file '" + Substitute(pattern, name) + "'";
    return text;
}

void LuaFileLoader::AddSearchPath(const std::string& pattern) {
    // A repeated pattern keeps its first position, which leaves the search order unchanged.
    if (std::find(searchPaths_.begin(), searchPaths_.end(), pattern) == searchPaths_.end())
        searchPaths_.push_back(pattern);
}

void LuaFileLoader::RemoveSearchPath(const std::string& pattern) {
    searchPaths_.erase(std::remove(searchPaths_.begin(), searchPaths_.end(), pattern), searchPaths_.end());
}

std::shared_ptr<LuaFileLoader> LuaFileLoader::FromFunction(Function f) {
    return std::make_shared<FunctionLoader>(std::move(f));
}

}  // namespace engine::script
