/*
 * Switches a graphic between its recorded colour and a flat one. Awake finds the graphic and
 * records its colour; OnEnable registers for material changes, and each change runs
 * OnMaterialChanged, which swaps in the effect material. OnDisable undoes both, with on_ telling
 * UpdateColor which colour applies.
 */
#include "shell/ui/UIPureColor.h"

#include "engine/assets/Material.h"
#include "shell/ui/EffectMaterialSwap.h"
#include "shell/ui/UIMaterialCache.h"

namespace Framework {

void UIPureColor::Awake() {
    graphic = GetComponent<engine::Graphic>();
    if (graphic) sourceColor = graphic->color();
}

// While disabled the new colour is only stored; the graphic shows it from the next OnEnable.
void UIPureColor::SetColor(engine::Color c) {
    targetColor = c;
    UpdateColor();
}

void UIPureColor::UpdateColor() {
    if (!graphic) return;
    graphic->SetColor(on_ ? targetColor : sourceColor);
}

void UIPureColor::OnEnable() {
    on_ = true;
    if (!graphic) return;
    // Registered before the material is marked dirty, so that this first mark already reaches
    // OnMaterialChanged.
    graphic->RegisterDirtyMaterialCallback(this, [this] { OnMaterialChanged(); });
    graphic->SetMaterialDirty();
    UpdateColor();
}

void UIPureColor::OnMaterialChanged() {
    if (!graphic) return;
    detail::SwapToEffectMaterial(*graphic, lockListener, sourceMaterial, &UIMaterialCache::pureColorMaterial,
                                 &UIMaterialCache::etc1PureColorMaterial);
}

void UIPureColor::OnDisable() {
    on_ = false;
    if (!graphic) return;
    // Unregistered before the material is restored; otherwise that change would call
    // OnMaterialChanged and swap the effect material in again.
    graphic->UnregisterDirtyMaterialCallback(this);
    if (detail::IsDefaultMaterial(*graphic, sourceMaterial))
        graphic->SetMaterial(nullptr);
    else if (sourceMaterial)
        graphic->SetMaterialDirty();
    UpdateColor();
}

}  // namespace Framework
