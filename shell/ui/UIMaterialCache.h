#pragma once
// The shared materials of the UI colour effects, each made on first use from the shader of
// its name (found with TovikShaderUtils::Find) and kept until Clear, or made again once the
// engine has destroyed it. A name the lookup cannot resolve raises its key-not-found error
// out of the property; nothing is cached then and the next read tries again. The effect
// shaders are the engine's own, so the lookup finds them before any shader bundle is set.
//
//   grayMaterial            "Tovik/UI/Default Gray"      UIGray, default-material graphics
//   etc1GrayMaterial        "Tovik/UI/DefaultETC1Gray"   UIGray, ETC1 default material
//   pureColorMaterial       "Tovik/UI/PureColor"         UIPureColor
//   etc1PureColorMaterial   "Tovik/UI/PureColorETC"      UIPureColor, ETC1 default material
//   premultipliedMaterial   "Tovik/UI/Premultiplied"     GetMaterial
//   additiveMaterial        "Tovik/UI/Additive"          GetMaterial
//   opaqueMaterial          "Tovik/UI/DefaultETC1Gray"   GetMaterial (the app's own choice of
//                                                        shader for it; nothing uses it)
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class Material;
}

namespace Framework {

class UIMaterialCache {
public:
    enum class UIMaterialType : std::int32_t { GRAY = 0, ETC1GRAY = 1, OPAQUE = 2, PREMULTIPLIED = 3, ADDITIVE = 4 };

    static const std::shared_ptr<engine::Material>& grayMaterial();
    static const std::shared_ptr<engine::Material>& etc1GrayMaterial();
    static const std::shared_ptr<engine::Material>& pureColorMaterial();
    static const std::shared_ptr<engine::Material>& etc1PureColorMaterial();
    static const std::shared_ptr<engine::Material>& premultipliedMaterial();
    static const std::shared_ptr<engine::Material>& additiveMaterial();
    static const std::shared_ptr<engine::Material>& opaqueMaterial();

    // GRAY, ETC1GRAY, PREMULTIPLIED and ADDITIVE give their material, any other value the
    // opaque one.
    static std::shared_ptr<engine::Material> GetMaterial(UIMaterialType type);
    // Destroys every cached material and forgets it.
    static void Clear();

private:
    enum Slot { kGray, kEtc1Gray, kPureColor, kEtc1PureColor, kPremultiplied, kAdditive, kOpaque, kSlots };
    static const std::shared_ptr<engine::Material>& Get(Slot slot, const char* shaderName);
    static inline std::shared_ptr<engine::Material> _cache[kSlots];
};

}  // namespace Framework
