#pragma once
// Tints every renderer of its object's sub-tree (AdjustTintColor on each) while enabled,
// following children that come and go; disabled, every renderer returns to its recorded
// "_Color". See BehaviourBinder_TransformChangedObserver. RenderUtil drives it for scripts.
#include "engine/assets/Color.h"
#include "engine/render/Renderer.h"
#include "shell/ui/AdjustTintColor.h"
#include "shell/ui/BehaviourBinder_TransformChangedObserver.h"

namespace Framework {

class AdjustTintColorObserver
    : public BehaviourBinder_TransformChangedObserver<AdjustTintColorObserver, engine::Renderer, AdjustTintColor> {
public:
    engine::Color tintColor() const { return _tintColor; }
    // Stores the colour and pushes it into every bound AdjustTintColor and child observer.
    void SetTintColor(float r, float g, float b, float a);

    void SetupObserver(AdjustTintColorObserver& observer) override;
    void SetupBehaviour(AdjustTintColor& behaviour) override;

private:
    engine::Color _tintColor{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace Framework
