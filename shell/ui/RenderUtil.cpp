#include "shell/ui/RenderUtil.h"

#include "shell/ui/AdjustTintColorObserver.h"

namespace Framework {

void RenderUtil::AdjustRendererColor(engine::SceneObject& target, float r, float g, float b, float a) {
    engine::Ref<AdjustTintColorObserver> observer = target.GetComponent<AdjustTintColorObserver>();
    if (!observer) observer = target.AddComponent<AdjustTintColorObserver>();
    // Switched on first, so that the colour then reaches the whole sub-tree: after
    // UnadjustRendererColor a call tints it again.
    if (!observer->enabled()) observer->SetEnabled(true);
    observer->SetTintColor(r, g, b, a);
}

void RenderUtil::UnadjustRendererColor(engine::SceneObject& target) {
    if (engine::Ref<AdjustTintColorObserver> observer = target.GetComponent<AdjustTintColorObserver>())
        observer->SetEnabled(false);
}

}  // namespace Framework
