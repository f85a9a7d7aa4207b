#pragma once
// Texture-atlas data: the atlas image and the named rectangles (sub-textures) of the pieces
// an armature draws, with the materials it is drawn with. Parsed from an atlas JSON file by
// ObjectDataParser and registered with a factory under the skeleton's name.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Material;
class Texture2D;
}  // namespace engine

namespace engine::skeletal {

class TextureAtlasData {
public:
    struct SubTexture {
        std::string name;
        float x = 0, y = 0, width = 0, height = 0;
        bool rotated = false;
        // The untrimmed frame, when the atlas packer trimmed the piece.
        bool hasFrame = false;
        float frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
    };

    std::string name;
    std::string imagePath;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float scale = 1.0f;
    std::vector<SubTexture> subTextures;

    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Material> material;    // for 2D scene rendering
    std::shared_ptr<Material> uiMaterial;  // for the UI canvas
    // Materials made once per blend mode (and canvas) and reused, by name.
    std::map<std::string, std::shared_ptr<Material>> materialCache;

    // The sub-texture of that name, or nullptr.
    const SubTexture* GetSubTexture(const std::string& subTextureName) const;

    void Dispose();
};

}  // namespace engine::skeletal
