/*
 * Serves every UI effect material from one static array with a slot per material. The named
 * getters pair a slot with a shader name and go through Get, which returns the slot's living
 * material or builds a new one in its place. GetMaterial picks a getter by enum value, and Clear
 * empties the slots so that the next read builds afresh.
 */
#include "shell/ui/UIMaterialCache.h"

#include "engine/assets/Material.h"
#include "engine/assets/MaterialEffect.h"
#include "engine/assets/Shader.h"
#include "shell/res/TovikShaderUtils.h"

namespace Framework {

using engine::MaterialEffect;

// Returns a reference to the slot itself, not a copy: a caller that keeps the reference sees it
// become null on Clear. Copy the pointer to hold on to one material.
const std::shared_ptr<engine::Material>& UIMaterialCache::Get(Slot slot, const char* shaderName) {
    std::shared_ptr<engine::Material>& m = _cache[slot];
    if (m && m->IsAlive()) return m;
    // Emptied before the lookup, so that a raising Find leaves a null slot and not the dead
    // material.
    m.reset();
    // Raises when the shader cannot be found; nothing is cached then.
    std::shared_ptr<engine::Shader> shader = TovikShaderUtils::Find(shaderName);
    m = std::make_shared<engine::Material>(shaderName, std::move(shader));
    return m;
}

const std::shared_ptr<engine::Material>& UIMaterialCache::grayMaterial() { return Get(kGray, MaterialEffect::kGrayShader); }
const std::shared_ptr<engine::Material>& UIMaterialCache::etc1GrayMaterial() { return Get(kEtc1Gray, MaterialEffect::kEtc1GrayShader); }
const std::shared_ptr<engine::Material>& UIMaterialCache::pureColorMaterial() { return Get(kPureColor, MaterialEffect::kPureColorShader); }
const std::shared_ptr<engine::Material>& UIMaterialCache::etc1PureColorMaterial() {
    return Get(kEtc1PureColor, MaterialEffect::kEtc1PureColorShader);
}
const std::shared_ptr<engine::Material>& UIMaterialCache::premultipliedMaterial() {
    return Get(kPremultiplied, MaterialEffect::kPremultipliedShader);
}
const std::shared_ptr<engine::Material>& UIMaterialCache::additiveMaterial() { return Get(kAdditive, MaterialEffect::kAdditiveShader); }
// Shares its shader with etc1GrayMaterial but has its own slot, so the two are separate material
// objects.
const std::shared_ptr<engine::Material>& UIMaterialCache::opaqueMaterial() { return Get(kOpaque, MaterialEffect::kEtc1GrayShader); }

std::shared_ptr<engine::Material> UIMaterialCache::GetMaterial(UIMaterialType type) {
    switch (type) {
        case UIMaterialType::GRAY: return grayMaterial();
        case UIMaterialType::ETC1GRAY: return etc1GrayMaterial();
        case UIMaterialType::PREMULTIPLIED: return premultipliedMaterial();
        case UIMaterialType::ADDITIVE: return additiveMaterial();
        default: return opaqueMaterial();
    }
}

void UIMaterialCache::Clear() {
    for (auto& m : _cache) {
        // Destroy acts on the material itself, so holders of a copied pointer lose it too;
        // dropping the slot's pointer alone would leave it alive for them.
        if (m) m->Destroy();
        m.reset();
    }
}

}  // namespace Framework
