/*
 * Builds a sprite renderer from the settings of an object template. Registration hands the maker
 * function to TemplateComponents under its kind name. The maker reads the settings, resolves the
 * picture through the template's loaded references, and only then adds the component to the object
 * and fills it in.
 */
#include "engine/render/RenderTemplates.h"

#include <memory>
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/assets/TemplateSettings.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Sprite.h"

namespace engine {

namespace {

// Every setting is read before the component is made: a wrong one leaves no half-made renderer.
Ref<Component> MakeSpriteRenderer(SceneObject& object, const ObjectTemplate::Component& c, const ObjectTemplate& tpl) {
    const TemplateSettings s(c, tpl);
    const float ppu = s.Float("pixelsPerUnit", 100.0f);
    std::shared_ptr<Sprite> sprite;
    // "sprite" wins when both keys are given. With neither, the sprite stays null and the renderer
    // is still added.
    if (const char* key = s.Has("sprite") ? "sprite" : (s.Has("texture") ? "texture" : nullptr)) {
        const std::string path = ObjectTemplate::ReferencePath(s.At(key));
        if (path.empty()) s.Fail(key, "an asset reference {\"asset\": path}");
        auto asset = tpl.GetReference(path);
        if (auto given = std::dynamic_pointer_cast<Sprite>(asset)) {
            // A ready sprite is used as it is; pixelsPerUnit matters only for a texture.
            sprite = given;
        } else if (auto tex = std::dynamic_pointer_cast<Texture2D>(asset)) {
            const Rect whole(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()));
            // The pivot is the centre. At 100 pixels per unit a 200 x 50 texture becomes a sprite
            // 2 x 0.5 units large.
            sprite = Sprite::Create(tex, whole, {0.5f, 0.5f}, ppu);
        } else {
            // A null reference fails both casts and ends here too, before the object was touched.
            throw KeyNotFoundError("SpriteRenderer: the picture \"" + path + "\" is not loaded");
        }
    }
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    s.ColorSetting("color", color);
    const std::string layer = s.String("sortingLayerName", "Default");
    const int order = s.Int("sortingOrder", 0);
    const bool flipX = s.Bool("flipX", false);
    const bool flipY = s.Bool("flipY", false);
    auto renderer = object.AddComponent<SpriteRenderer>();
    renderer->SetSprite(sprite);
    renderer->SetColor(color);
    renderer->SetSortingLayerID(Canvas::SortingLayerValue(layer));
    renderer->SetSortingOrder(order);
    renderer->SetFlipX(flipX);
    renderer->SetFlipY(flipY);
    return renderer;
}

}  // namespace

void RegisterRenderTemplateComponents() { TemplateComponents::Register("SpriteRenderer", &MakeSpriteRenderer); }

}  // namespace engine
