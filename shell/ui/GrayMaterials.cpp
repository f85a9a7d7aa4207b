/*
 * Pairs each base material with its grey copy in one list, searched from the front. Add finds an
 * entry by its base and Remove finds it by its copy, so a user must give back what Add returned
 * and not the base it passed in.
 */
#include "shell/ui/GrayMaterials.h"

#include <algorithm>
#include <string>

#include "engine/assets/Material.h"
#include "engine/assets/MaterialEffect.h"

namespace Framework {

std::shared_ptr<engine::Material> GrayMaterials::Add(const std::shared_ptr<engine::Material>& baseMaterial) {
    static const std::string kUseGray = engine::MaterialEffect::kUseGrayProperty;
    if (!baseMaterial || !baseMaterial->HasProperty(kUseGray)) return baseMaterial;
    for (Entry& e : _list)
        if (e.baseMat == baseMaterial) {
            ++e.count;
            return e.customMat;
        }
    // The new entry starts at 1 because this call is already its first user. Two Adds and two
    // Removes take the count through 1, 2, 1 and 0.
    auto copy = std::make_shared<engine::Material>(baseMaterial->name() + " (Gray)", *baseMaterial);
    copy->EnableKeyword(engine::MaterialEffect::kGrayKeyword);
    _list.push_back({baseMaterial, copy, 1});
    return copy;
}

void GrayMaterials::Remove(const std::shared_ptr<engine::Material>& customMaterial) {
    if (!customMaterial) return;
    // A material that Add returned unchanged matches no copy here, so giving it back has no
    // effect.
    auto it = std::find_if(_list.begin(), _list.end(), [&](const Entry& e) { return e.customMat == customMaterial; });
    if (it == _list.end()) return;
    if (--it->count > 0) return;
    it->customMat->Destroy();
    it->baseMat.reset();
    _list.erase(it);
}

void GrayMaterials::Clear() {
    for (Entry& e : _list) {
        if (e.customMat) e.customMat->Destroy();
        e.baseMat.reset();
    }
    _list.clear();
}

std::int32_t GrayMaterials::CountOf(const std::shared_ptr<engine::Material>& baseMaterial) {
    for (const Entry& e : _list)
        if (e.baseMat == baseMaterial) return e.count;
    return 0;
}

}  // namespace Framework
