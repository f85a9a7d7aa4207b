#pragma once
// A component that changes the material a graphic on its object renders with (a grey effect
// hands out a grey copy). It registers itself with the graphic (Graphic::AddMaterialModifier)
// and is asked at each layout of the graphic, with the material so far; modifiers apply in
// the order they registered.
#include <memory>

namespace engine {

class Material;

class IMaterialModifier {
public:
    virtual ~IMaterialModifier() = default;
    virtual std::shared_ptr<Material> GetModifiedMaterial(const std::shared_ptr<Material>& baseMaterial) = 0;
};

}  // namespace engine
