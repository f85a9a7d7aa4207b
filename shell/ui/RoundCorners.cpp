/*
 * Copies the image's material when the component starts and writes the corner values into the
 * copy, so other users of the base material keep theirs.
 */
#include "shell/ui/RoundCorners.h"

#include <memory>

#include "engine/assets/Material.h"

void RoundCorners::Start() {
    image = GetComponent<engine::Image>();
    if (!image) return;
    std::shared_ptr<engine::Material> base = image->material();
    auto own = std::make_shared<engine::Material>(base->name() + " (RoundCorners)", *base);
    float w = 0.0f, h = 0.0f;
    if (const auto& sprite = image->sprite()) {
        // A value of 0 or less falls back to 100, so 200 pixels give 2 units.
        const float ppu = sprite->pixelsPerUnit() > 0.0f ? sprite->pixelsPerUnit() : 100.0f;
        w = sprite->rect().width / ppu;
        h = sprite->rect().height / ppu;
    }
    own->SetFloat("_Radius", radius);
    own->SetVector("_ClipSize", w, h, 0.0f, 0.0f);
    own->SetVector("_ClipRadius", radius, radius, 0.0f, 0.0f);
    image->SetMaterial(std::move(own));
}
