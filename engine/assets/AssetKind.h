#pragma once
// What an entry of a bundle holds, stored as one byte in the bundle index. The kind decides
// how the bytes are decoded when the asset is loaded.
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// The enumerator Bytes would otherwise draw -Wshadow against engine::Bytes in every file that
// has included engine/core/Bytes.h first; the two never meet (the enumerator is scoped).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class AssetKind : std::uint8_t {
    Text = 1,      // TextAsset: .txt .json .lua and any unknown extension
    Bytes = 2,     // BytesAsset: .bytes .asset
    Texture = 3,   // Texture2D: .png .jpg .jpeg
    Template = 4,  // ObjectTemplate: .prefab
    Material = 5,  // Material: .mat
    Shader = 6,    // Shader: .shader
    Audio = 7,     // AudioClip: .mp3 .wav .ogg
    Video = 8,     // VideoClip: .mp4 .avi
    Skeletal = 9,  // SkeletalDataAsset: .skel.json
};
#pragma GCC diagnostic pop

// The kind of a file by its extension, compared without regard to case; the ".skel.json"
// ending wins over ".json". Anything unknown, or no extension, is Text.
AssetKind AssetKindFromPath(std::string_view path);

// "text", "bytes", "texture", "template", "material", "shader", "audio", "video", "skeletal".
const char* AssetKindName(AssetKind kind);
std::optional<AssetKind> ParseAssetKind(std::string_view name);
// A byte read from a bundle index names a kind.
bool IsAssetKind(std::uint8_t value);

}  // namespace engine
