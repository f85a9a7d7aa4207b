#include "shell/ui/UIAddColorFilter.h"

namespace Framework {

void UIAddColorFilter::SetAddColor(engine::Color color) {
    _addColor = color;
    if (engine::Ref<UIAddColor> e = GetComponent<UIAddColor>()) e->SetAddColor(color);
    for (const engine::Ref<engine::SceneObject>& child : ChildrenLastFirst())
        if (child)
            if (engine::Ref<UIAddColorFilter> f = child->GetComponent<UIAddColorFilter>()) f->SetAddColor(color);
}

}  // namespace Framework
