/*
 * Passes one colour down a tree, each observer handing it to its own tint behaviour and to its
 * children's observers.
 */
#include "shell/ui/AdjustTintColorObserver.h"

namespace Framework {

void AdjustTintColorObserver::SetTintColor(float r, float g, float b, float a) {
    _tintColor = {r, g, b, a};
    // Reset is true so that behaviours and observers already bound take the new colour too.
    EnableBehaviour(enabled(), true);
}

void AdjustTintColorObserver::SetupObserver(AdjustTintColorObserver& observer) {
    observer.SetTintColor(_tintColor.r, _tintColor.g, _tintColor.b, _tintColor.a);
}

void AdjustTintColorObserver::SetupBehaviour(AdjustTintColor& behaviour) { behaviour.SetTintColor(_tintColor); }

}  // namespace Framework
