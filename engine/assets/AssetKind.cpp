/*
 * Maps file paths, kind names and raw index bytes to asset kinds through two constant tables that
 * are scanned linearly. Path lookup folds case first, while name lookup compares exactly.
 */
#include "engine/assets/AssetKind.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace engine {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The size test must come first, as it keeps the subtraction from wrapping when s is shorter than
// tail.
bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

constexpr std::array<std::pair<std::string_view, AssetKind>, 17> kExtensions{{
    {".txt", AssetKind::Text},        {".json", AssetKind::Text},      {".lua", AssetKind::Text},
    {".bytes", AssetKind::Bytes},     {".asset", AssetKind::Bytes},    {".png", AssetKind::Texture},
    {".jpg", AssetKind::Texture},     {".jpeg", AssetKind::Texture},   {".prefab", AssetKind::Template},
    {".mat", AssetKind::Material},    {".shader", AssetKind::Shader},  {".mp3", AssetKind::Audio},
    {".wav", AssetKind::Audio},       {".ogg", AssetKind::Audio},      {".mp4", AssetKind::Video},
    {".avi", AssetKind::Video},       {".skel.json", AssetKind::Skeletal},
}};

constexpr std::array<std::pair<std::string_view, AssetKind>, 9> kNames{{
    {"text", AssetKind::Text},         {"bytes", AssetKind::Bytes},   {"texture", AssetKind::Texture},
    {"template", AssetKind::Template}, {"material", AssetKind::Material}, {"shader", AssetKind::Shader},
    {"audio", AssetKind::Audio},       {"video", AssetKind::Video},   {"skeletal", AssetKind::Skeletal},
}};

}  // namespace

AssetKind AssetKindFromPath(std::string_view path) {
    // Directories are cut off so that a dot in a folder name is not taken for an extension:
    // "ui.v2/readme" becomes "readme", which has no dot and is Text.
    auto slash = path.find_last_of('/');
    std::string file = Lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // This has to precede the last-dot lookup, which would see only ".json" in "hero.skel.json"
    // and answer Text.
    if (EndsWith(file, ".skel.json")) return AssetKind::Skeletal;
    auto dot = file.find_last_of('.');
    if (dot == std::string::npos) return AssetKind::Text;
    std::string_view ext(file.data() + dot, file.size() - dot);
    for (const auto& [e, kind] : kExtensions)
        if (e == ext) return kind;
    return AssetKind::Text;
}

const char* AssetKindName(AssetKind kind) {
    // Returning data() as a C string works because every name views a null-terminated literal.
    for (const auto& [n, k] : kNames)
        if (k == kind) return n.data();
    return "unknown";
}

std::optional<AssetKind> ParseAssetKind(std::string_view name) {
    for (const auto& [n, k] : kNames)
        if (n == name) return k;
    return std::nullopt;
}

// The range test relies on the enumerators running from 1 to 9 without gaps; 0 and 10 are
// rejected. A kind added after Skeletal needs the upper bound moved.
bool IsAssetKind(std::uint8_t value) {
    return value >= static_cast<std::uint8_t>(AssetKind::Text) && value <= static_cast<std::uint8_t>(AssetKind::Skeletal);
}

}  // namespace engine
