#include "engine/render/BindingsRender.h"

#include <string>

#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/scene/BindingsRef.h"
#include "engine/script/Class.h"
#include "engine/ui/Bindings.h"

namespace engine {

namespace {
std::string TextOf(const TextMesh& t) { return t.text(); }
void SetTextOf(TextMesh& t, const std::string& s) { t.SetText(s); }
}  // namespace

void BindRender(script::LuaState& lua) {
    script::Class<Renderer>(lua, "Engine.Renderer")
        .Base<Component>()
        .Property<&Renderer::sortingLayerID, &Renderer::SetSortingLayerID>("sortingLayerID")
        .Property<&Renderer::sortingOrder, &Renderer::SetSortingOrder>("sortingOrder");
    script::Class<SpriteRenderer>(lua, "Engine.SpriteRenderer")
        .Base<Renderer>()
        .Property<&SpriteRenderer::flipX, &SpriteRenderer::SetFlipX>("flipX")
        .Property<&SpriteRenderer::flipY, &SpriteRenderer::SetFlipY>("flipY");
    script::Class<TextMesh>(lua, "Engine.TextMesh")
        .Base<Component>()
        .Property<&TextOf, &SetTextOf>("text")
        .Property<&TextMesh::characterSize, &TextMesh::SetCharacterSize>("characterSize");
    // go:GetComponent("SpriteRenderer") and the like.
    ui::RegisterComponentKind<SpriteRenderer>("SpriteRenderer");
    ui::RegisterComponentKind<TextMesh>("TextMesh");
    ui::RegisterComponentKind("Renderer", ui::ComponentKind{[](SceneObject& o) -> Ref<Component> { return o.GetComponent<Renderer>(); },
                                                            nullptr});
}

}  // namespace engine
