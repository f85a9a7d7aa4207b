#pragma once
// Greys the one UI graphic of its object while enabled. A graphic with the UI's default
// material is given the shared grey material (UIMaterialCache); one with a custom material
// whose shader supports greying renders with that material's shared grey copy
// (GrayMaterials, handed out at each layout through the material modifier); any other keeps
// its look. Disabling gives the graphic its own material back. Usually put on a whole
// sub-tree by UIGrayFilter. Without a graphic it does nothing.
#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MaterialModifier.h"

namespace engine {
class Material;
}

namespace Framework {

class UIGray : public engine::Component, public engine::IMaterialModifier {
public:
    engine::Ref<engine::Graphic> graphic;
    std::shared_ptr<engine::Material> sourceMaterial;
    std::shared_ptr<engine::Material> targetMaterial;
    bool lockListener = false;

    std::shared_ptr<engine::Material> GetModifiedMaterial(const std::shared_ptr<engine::Material>& material) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void OnMaterialChanged();
};

}  // namespace Framework
