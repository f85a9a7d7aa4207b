#include "shell/lua/LuaResLoader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "shell/lua/LuaConst.h"

namespace {

namespace fs = std::filesystem;
using engine::script::LuaChunk;

bool IsAbsolute(const std::string& name) { return !name.empty() && name.front() == '/'; }

// The bytes of a regular file, or nothing when there is none (or it cannot be read).
std::optional<LuaChunk> ReadPlainFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    LuaChunk chunk;
    chunk.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return chunk;
}

// A folder that still holds its "{0}/{1}" template (before the version set-up) names no place
// yet: it would be read as a path relative to the working folder.
bool IsTemplate(const std::string& folder) {
    return folder.find("{0}") != std::string::npos || folder.find("{1}") != std::string::npos;
}

std::optional<LuaChunk> ReadBelow(const std::string& folder, const std::string& name) {
    if (IsAbsolute(name)) return ReadPlainFile(name);
    if (IsTemplate(folder)) return std::nullopt;
    return ReadPlainFile(folder + "/" + name);
}

void ReplaceAll(std::string& text, char what, const std::string& with) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == what) out += with;
        else out += c;
    }
    text.swap(out);
}

}  // namespace

std::optional<LuaChunk> LuaResLoader::ReadFile(const std::string& fileName) {
    if (auto chunk = ReadDownLoadFile(fileName)) return chunk;
    if (auto chunk = ReadResourceFile(fileName)) return chunk;
    return FindInSearchPaths(fileName);
}

std::optional<LuaChunk> LuaResLoader::ReadDownLoadFile(const std::string& fileName) {
    const std::string name = WithLuaExtension(fileName);
    if (auto chunk = ReadBelow(LuaConst::DownloadLuaDir(), name)) return chunk;
    return ReadBelow(LuaConst::AddonLuaDir(), name);
}

std::optional<LuaChunk> LuaResLoader::ReadResourceFile(const std::string& fileName) {
    const std::string name = WithLuaExtension(fileName);
    // The built-in resource folder holds relative names only; the resources refuse the rest.
    if (IsAbsolute(name)) return std::nullopt;
    auto text = engine::Resources::LoadTextAsset(LuaConst::BuiltInLuaFolder() + name);
    if (!text) return std::nullopt;
    LuaChunk chunk;
    chunk.bytes = text->bytes();
    chunk.bytecodeAllowed = true;  // shipped in the app package (compiled per word size: 64/, 32/)
    engine::Resources::UnloadAsset(text);
    return chunk;
}

std::string LuaResLoader::FindFileError(const std::string& fileName) {
    if (IsAbsolute(fileName)) return fileName;
    std::string name = fileName;
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".lua") == 0) name.resize(name.size() - 4);
    std::string text;
    for (const std::string& path : SearchPaths()) text += "\n\tno file '" + path + "'";
    text += "\n\tno file './Resources/" + name + ".lua'";
    text += "\n\tno file '" + LuaConst::DownloadLuaDir() + "/" + name + ".lua'";
    ReplaceAll(text, '?', name);
    return text;
}
