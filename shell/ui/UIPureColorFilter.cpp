#include "shell/ui/UIPureColorFilter.h"

namespace Framework {

void UIPureColorFilter::SetPureColor(engine::Color color) {
    _pureColor = color;
    if (engine::Ref<UIPureColor> e = GetComponent<UIPureColor>()) e->SetColor(color);
    for (const engine::Ref<engine::SceneObject>& child : ChildrenLastFirst())
        if (child)
            if (engine::Ref<UIPureColorFilter> f = child->GetComponent<UIPureColorFilter>()) f->SetPureColor(color);
}

}  // namespace Framework
