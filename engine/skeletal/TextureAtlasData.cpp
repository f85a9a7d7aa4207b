/*
 * Looks up atlas pieces by name and releases what an atlas holds.
 */
#include "engine/skeletal/TextureAtlasData.h"

#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"

namespace engine::skeletal {

const TextureAtlasData::SubTexture* TextureAtlasData::GetSubTexture(const std::string& subTextureName) const {
    for (const auto& s : subTextures)
        if (s.name == subTextureName) return &s;
    return nullptr;
}

void TextureAtlasData::Dispose() {
    subTextures.clear();
    // Only this atlas's shares are dropped; a texture or material held elsewhere lives on.
    texture.reset();
    material.reset();
    uiMaterial.reset();
    materialCache.clear();
}

}  // namespace engine::skeletal
