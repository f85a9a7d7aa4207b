#pragma once
// Drawing one texture into another, outside the frame: Blit copies src into dst, scaled to
// dst's size (each destination texel the average of the source texels it covers when it
// shrinks, linear filtering when it grows), or runs a material's shader pass over it.
//
// The renderer runs a shader's pass by the program its description names. Shaders are JSON
// descriptions ({"name": ..., "passes": [...]}); the program known today is "SeparableBlur",
// one pass of engine::BlurPass:
//   {"name": "ParentShopGate/Blur",
//    "passes": [{"program": "SeparableBlur", "direction": "_Direction",
//                "weights": [0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216]}]}
// which blurs along the material's vector property named by "direction" (x and y in texels).
// A shader without a pass the renderer knows copies as Blit without a material does, and says
// so once in the log.
#include <memory>
#include <string>

namespace engine {

class Material;
class Shader;
class Texture2D;
class BlurPass;

class Graphics {
public:
    // src and dst must be live and not the same texture (engine::ArgumentError).
    static void Blit(const Texture2D& src, Texture2D& dst);
    // With a material: its shader's first pass, src as "_MainTex", and dst of src's size when
    // the pass needs it (a blur pass does: engine::ArgumentError otherwise).
    static void Blit(const Texture2D& src, Texture2D& dst, const Material& material);

    // The blur pass a shader describes, or null when it describes none (cached per shader).
    static std::shared_ptr<const BlurPass> BlurPassOf(const Shader& shader, std::string* directionProperty = nullptr);
};

}  // namespace engine
