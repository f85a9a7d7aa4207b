/*
 * Sets the anchors once, on creation, so the inset follows later changes of the parent's size;
 * without a rect transform nothing happens.
 */
#include "shell/ui/UIStretch.h"

#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"

namespace Framework {

void UIStretch::Awake() {
    engine::RectTransform* rect = gameObject().rectTransform();
    if (!rect) return;
    rect->SetAnchorMin({FringePersent, 0.0f});
    rect->SetAnchorMax({1.0f - FringePersent, 1.0f});
    rect->SetOffsetMin({0.0f, 0.0f});
    rect->SetOffsetMax({0.0f, 0.0f});
}

}  // namespace Framework
