#pragma once
// Tints the renderer of its object through a material property block: while enabled the
// renderer's "_Color" is tintColor, disabled it is the value its material had when the
// component was created (white when the material has none), the material itself untouched.
// Usually put on a whole sub-tree by AdjustTintColorObserver (RenderUtil).
#include "engine/assets/Color.h"
#include "engine/assets/MaterialPropertyBlock.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace Framework {

class AdjustTintColor : public engine::Component {
public:
    static constexpr const char* TintColorName = "_Color";

    engine::Color tintColor() const { return _tintColor; }
    engine::Color srcTintColor() const { return _srcTintColor; }
    // Stores color and, while enabled and with a renderer, shows it.
    void SetTintColor(engine::Color color);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Show(engine::Color color);

    engine::Color _tintColor{1.0f, 1.0f, 1.0f, 1.0f};
    engine::Color _srcTintColor{1.0f, 1.0f, 1.0f, 1.0f};
    engine::Ref<engine::Renderer> _renderer;
    engine::MaterialPropertyBlock _materialPropertyBlock;
};

}  // namespace Framework
