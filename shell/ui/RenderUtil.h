#pragma once
// Tints of whole 2D scene sub-trees for scripts. AdjustRendererColor(target, r, g, b, a)
// (target a transform node or a scene object) tints every renderer below and on target's
// object through its AdjustTintColorObserver (added when missing, switched on when off);
// UnadjustRendererColor switches that observer off, so every renderer of the sub-tree
// returns to its recorded "_Color", and does nothing on an object without one.
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace Framework {

class RenderUtil {
public:
    static void AdjustRendererColor(engine::SceneObject& target, float r, float g, float b, float a);
    static void AdjustRendererColor(engine::Transform& target, float r, float g, float b, float a) {
        AdjustRendererColor(target.gameObject(), r, g, b, a);
    }
    static void UnadjustRendererColor(engine::SceneObject& target);
    static void UnadjustRendererColor(engine::Transform& target) { UnadjustRendererColor(target.gameObject()); }
};

}  // namespace Framework
