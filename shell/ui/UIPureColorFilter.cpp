/*
 * Recolours a sub-tree by recursion: the object's own effect first, then each child's filter does
 * the same below it.
 */
#include "shell/ui/UIPureColorFilter.h"

namespace Framework {

void UIPureColorFilter::SetPureColor(engine::Color color) {
    _pureColor = color;
    if (UIPureColor* e = OwnEffect(false)) e->SetColor(color);
    EachChild([&color](engine::SceneObject&, UIPureColorFilter* f) {
        if (f) f->SetPureColor(color);
    });
}

}  // namespace Framework
