#pragma once
// Turns the stored bytes of an asset into an asset object by its kind. Decoding is pure (no
// engine state is read or written), so it runs on worker threads as well; references to
// other assets (a material's textures, a template's assets, a skeletal manifest's files) are
// left unresolved and are filled in on the main thread by the bundle that loaded the asset.
#include <memory>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetKind.h"
#include "engine/core/Bytes.h"

namespace engine {

class AssetDecoder {
public:
    // A new asset named (and with the asset path) path. Throws engine::DecodeError when the
    // bytes are not what the kind says (an image that does not decode, a template or
    // material document that does not parse, a shader without a name, a clip that is not
    // audio that decodes).
    static std::shared_ptr<Asset> Decode(AssetKind kind, const std::string& path, const Bytes& bytes);
};

}  // namespace engine
