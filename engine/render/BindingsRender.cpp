/*
 * Exposes the render components to Lua in two steps. Class registrations give scripts the
 * properties and base classes, and component kinds let scene objects look components up by name.
 * BindRender does both for the state it is given.
 */
#include "engine/render/BindingsRender.h"

#include <string>

#include "engine/render/Renderer.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/scene/BindingsRef.h"
#include "engine/script/Class.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {
std::string TextOf(const TextMesh& t) { return t.text(); }
// TextMesh's accessors are wrapped in free functions that trade in std::string, the form in which
// the text property is bound.
void SetTextOf(TextMesh& t, const std::string& s) { t.SetText(s); }
void CaptureScreen(const std::string& path) { ScreenCapture::Capture(path); }
}  // namespace

void BindRender(script::LuaState& lua) {
    script::Class<Renderer>(lua, "Engine.Renderer")
        .Base<Component>()
        .Property<&Renderer::sortingLayerID, &Renderer::SetSortingLayerID>("sortingLayerID")
        .Property<&Renderer::sortingOrder, &Renderer::SetSortingOrder>("sortingOrder");
    // Names Renderer as its base, so sortingLayerID and sortingOrder are declared once, on the
    // class registered above.
    script::Class<SpriteRenderer>(lua, "Engine.SpriteRenderer")
        .Base<Renderer>()
        .Property<&SpriteRenderer::flipX, &SpriteRenderer::SetFlipX>("flipX")
        .Property<&SpriteRenderer::flipY, &SpriteRenderer::SetFlipY>("flipY");
    script::Class<TextMesh>(lua, "Engine.TextMesh")
        .Base<Component>()
        .Property<&TextOf, &SetTextOf>("text")
        .Property<&TextMesh::characterSize, &TextMesh::SetCharacterSize>("characterSize");
    // Engine.Screen.Capture(path): the next drawn frame to a PNG file.
    script::Class<Screen>(lua, "Engine.Screen").StaticMethod<&CaptureScreen>("Capture");
    // go:GetComponent("SpriteRenderer") and the like.
    ui::RegisterComponentKind<SpriteRenderer>("SpriteRenderer");
    ui::RegisterComponentKind<TextMesh>("TextMesh");
    // Built by hand from a lookup for the base type, with null as its second entry, unlike the two
    // concrete kinds above.
    ui::RegisterComponentKind("Renderer", ui::ComponentKind{[](SceneObject& o) -> Ref<Component> { return o.GetComponent<Renderer>(); },
                                                            nullptr});
}

}  // namespace engine
