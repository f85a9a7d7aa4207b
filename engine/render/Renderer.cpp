/*
 * Supplies the default material and works out the tint from the property block and the material.
 */
#include "engine/render/Renderer.h"

#include "engine/assets/Shader.h"

namespace engine {

std::shared_ptr<Material> Renderer::defaultMaterial() const {
    // Made on the first call and shared: a change to it shows in every renderer that falls back to
    // it.
    static const std::shared_ptr<Material> m = [] {
        auto made = std::make_shared<Material>("Sprites-Default", Shader::Find("Sprites/Default"));
        made->SetColor("_Color", Color{1.0f, 1.0f, 1.0f, 1.0f});
        return made;
    }();
    return m;
}

Color Renderer::tintColor() const {
    constexpr Color white{1.0f, 1.0f, 1.0f, 1.0f};
    if (block_.isEmpty() && !material_) return white;
    const std::shared_ptr<Material> m = sharedMaterial();
    if (!m || !m->HasProperty("_Color")) return white;
    // Reached only when the material has a "_Color"; otherwise the block's colour is ignored.
    if (block_.HasColor("_Color")) return block_.GetColor("_Color");
    return m->HasColor("_Color") ? m->GetColor("_Color") : white;
}

}  // namespace engine
