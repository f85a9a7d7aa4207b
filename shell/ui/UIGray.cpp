/*
 * Greys a graphic by two routes: a dirty-material callback that swaps in a shared grey material,
 * and a material modifier that hands out a counted grey copy. The modifier stays registered from
 * Awake to OnDestroy, the callback only while enabled.
 */
#include "shell/ui/UIGray.h"

#include "engine/assets/Material.h"
#include "shell/ui/EffectMaterialSwap.h"
#include "shell/ui/GrayMaterials.h"
#include "shell/ui/UIMaterialCache.h"

namespace Framework {

void UIGray::Awake() {
    graphic = GetComponent<engine::Graphic>();
    if (graphic) graphic->AddMaterialModifier(this);
}

void UIGray::OnEnable() {
    if (!graphic) return;
    graphic->RegisterDirtyMaterialCallback(this, [this] { OnMaterialChanged(); });
    graphic->SetMaterialDirty();
}

void UIGray::OnMaterialChanged() {
    if (!graphic) return;
    detail::SwapToEffectMaterial(*graphic, lockListener, sourceMaterial, &UIMaterialCache::grayMaterial,
                                 &UIMaterialCache::etc1GrayMaterial);
}

std::shared_ptr<engine::Material> UIGray::GetModifiedMaterial(const std::shared_ptr<engine::Material>& material) {
    // Passing the material through while disabled lets the refresh requested in OnDisable bring
    // the original look back.
    if (!isActiveAndEnabled()) return material;
    // Add before Remove: handing out the same copy again keeps its count.
    std::shared_ptr<engine::Material> m = GrayMaterials::Add(material);
    if (targetMaterial) GrayMaterials::Remove(targetMaterial);
    targetMaterial = m;
    return m;
}

void UIGray::OnDisable() {
    if (!graphic) return;
    graphic->UnregisterDirtyMaterialCallback(this);
    if (!sourceMaterial) return;
    if (detail::IsDefaultMaterial(*graphic, sourceMaterial)) {
        graphic->SetMaterial(nullptr);
    } else {
        if (targetMaterial) GrayMaterials::Remove(targetMaterial);
        // Cleared so that the next GetModifiedMaterial does not give the same copy back twice.
        targetMaterial.reset();
        graphic->SetMaterialDirty();
    }
}

void UIGray::OnDestroy() {
    if (graphic) graphic->RemoveMaterialModifier(this);
}

}  // namespace Framework
