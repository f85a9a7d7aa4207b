/*
 * Stores a new tint before passing it down, so filters attached later start with it too.
 */
#include "shell/ui/UIAddColorFilter.h"

namespace Framework {

void UIAddColorFilter::SetAddColor(engine::Color color) {
    _addColor = color;
    if (UIAddColor* e = OwnEffect(false)) e->SetAddColor(color);
    EachChild([&color](engine::SceneObject&, UIAddColorFilter* f) {
        if (f) f->SetAddColor(color);
    });
}

}  // namespace Framework
