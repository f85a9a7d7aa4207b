#pragma once
// Paints the one UI graphic of its object in one flat colour while enabled: the graphic gets
// the colour `color`, and a graphic with the UI's default material the shared flat-colour
// material (UIMaterialCache), which keeps only the picture's shape. A graphic with a custom
// material keeps it and only gets the colour. Disabling restores the colour recorded when
// the component was created, and the default material. Usually put on a whole sub-tree by
// UIPureColorFilter. Without a graphic it does nothing.
#include <memory>

#include "engine/assets/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Graphic.h"

namespace engine {
class Material;
}

namespace Framework {

class UIPureColor : public engine::Component {
public:
    engine::Ref<engine::Graphic> graphic;
    std::shared_ptr<engine::Material> sourceMaterial;
    engine::Color sourceColor;
    engine::Color targetColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool lockListener = false;

    engine::Color color() const { return targetColor; }
    void SetColor(engine::Color c);
    // The graphic's colour: targetColor while enabled, sourceColor otherwise.
    void UpdateColor();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnMaterialChanged();
    bool on_ = false;  // between OnEnable and OnDisable
};

}  // namespace Framework
