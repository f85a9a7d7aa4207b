/*
 * Turns stored bytes into an asset by switching on the kind and calling that type's constructor or
 * parser. Each case leaves its result in one shared pointer, so the null check and the path
 * assignment after the switch serve every kind.
 */
#include "engine/assets/AssetDecoder.h"

#include <string_view>

#include "engine/assets/AudioClip.h"
#include "engine/assets/BytesAsset.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Shader.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/VideoClip.h"
#include "engine/core/Errors.h"

namespace engine {

std::shared_ptr<Asset> AssetDecoder::Decode(AssetKind kind, const std::string& path, const Bytes& bytes) {
    // A view over the caller's bytes, not a copy, so it must not outlive this call; the shader
    // case copies it into a string of its own.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::shared_ptr<Asset> asset;
    switch (kind) {
        case AssetKind::Text:
            asset = std::make_shared<TextAsset>(bytes, path);
            break;
        case AssetKind::Bytes:
            asset = std::make_shared<BytesAsset>(bytes, path);
            break;
        case AssetKind::Texture: {
            // The 1 by 1 texture is only a starting object for LoadImage; when that returns false
            // the throw discards it.
            auto tex = std::make_shared<Texture2D>(1, 1, path);
            if (!tex->LoadImage(bytes)) throw DecodeError("not a PNG or JPEG image that can be decoded");
            asset = std::move(tex);
            break;
        }
        case AssetKind::Template:
            asset = ObjectTemplate::Parse(text, path);
            break;
        case AssetKind::Material:
            asset = Material::Parse(text, path);
            break;
        case AssetKind::Shader:
            // The first argument is the name declared in the shader's text, not the path, because
            // AssetRegistry::FindShader looks shaders up by declared name.
            asset = std::make_shared<Shader>(Shader::DeclaredName(text), std::string(text));
            break;
        case AssetKind::Audio:
            asset = AudioClip::Decode(bytes, path);
            break;
        case AssetKind::Video:
            asset = std::make_shared<VideoClip>(bytes, path);
            break;
        case AssetKind::Skeletal:
            asset = SkeletalDataAsset::ParseManifest(text, path);
            break;
    }
    // The switch has no default, so a value outside the enum, say 12, arrives here still null.
    if (!asset) throw DecodeError("unknown asset kind " + std::to_string(static_cast<int>(kind)));
    asset->SetAssetPath(path);
    return asset;
}

}  // namespace engine
