/*
 * Registers the scene renderers with the component system and describes them to Lua. BindRender
 * first registers the component kinds, then binds Renderer, SpriteRenderer and TextMesh as tables
 * of getter and setter pairs, and last adds the static Capture to the screen class. Where a member
 * function is not bound directly, a small function in the anonymous namespace stands between: it
 * adapts text and font, passes enums through a range check, or translates sorting layers between
 * id and name.
 */
#include "engine/render/BindingsRender.h"

#include <cstdint>
#include <string>

#include "engine/render/RenderTemplates.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/script/Class.h"
#include "engine/script/Enum.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {
std::string TextOf(const TextMesh& t) { return t.text(); }
void SetTextOf(TextMesh& t, const std::string& s) { t.SetText(s); }
std::shared_ptr<Font> FontOf(const TextMesh& t) { return t.font(); }
void CaptureScreen(const std::string& path) { ScreenCapture::Capture(path); }
// The enum's first and last members are the bounds given to InRange, so a value added to
// TextAnchor beyond LowerRight needs the bound moved here. The two setters below follow the same
// pattern.
void SetAnchorOf(TextMesh& t, TextAnchor a) {
    t.SetAnchor(script::InRange(a, TextAnchor::UpperLeft, TextAnchor::LowerRight, "Engine.TextAnchor"));
}
void SetAlignmentOf(TextMesh& t, TextAlignment a) {
    t.SetAlignment(script::InRange(a, TextAlignment::Left, TextAlignment::Right, "Engine.TextAlignment"));
}
void SetStyleOf(TextMesh& t, FontStyle s) {
    t.SetFontStyle(script::InRange(s, FontStyle::Normal, FontStyle::BoldAndItalic, "Engine.FontStyle"));
}

// Sorting layers by name: the id of a layer is its place in the project's list of sorting
// layers (engine::Canvas::SortingLayers, "Default" first); an unknown name is "Default".
std::string LayerNameOf(const Renderer& r) {
    // With layers "Default" and "UI", id 1 reads as "UI", while -1 or 5 reads as "Default". Only
    // the name falls back: the renderer keeps its id, and sortingLayerID still returns 5.
    const auto& layers = Canvas::SortingLayers();
    const std::int32_t id = r.sortingLayerID();
    return id >= 0 && static_cast<std::size_t>(id) < layers.size() ? layers[static_cast<std::size_t>(id)] : "Default";
}
// Stores the id the name has now, not the name, so reordering the project's layers later changes
// which name the renderer reports.
void SetLayerNameOf(Renderer& r, const std::string& name) { r.SetSortingLayerID(Canvas::SortingLayerValue(name)); }
}  // namespace

void RegisterRenderComponentKinds() {
    // FindOnly keeps the base kind out of adding by name; scripts add a concrete renderer such as
    // SpriteRenderer instead.
    ComponentKinds::Register<Renderer>("Engine.Renderer", ComponentKinds::FindOnly);
    ComponentKinds::Register<SpriteRenderer>("Engine.SpriteRenderer");
    ComponentKinds::Register<TextMesh>("Engine.TextMesh");
    RegisterRenderTemplateComponents();
}

void BindRender(script::LuaState& lua) {
    // Runs on each BindRender call, so a caller that needs both kinds and bindings has no need to
    // call it separately.
    RegisterRenderComponentKinds();
    // Bound ahead of SpriteRenderer, which names it as its base and gets the sorting properties
    // from it.
    script::Class<Renderer>(lua, "Engine.Renderer")
        .Base<Component>()
        .Property<&Renderer::sortingLayerID, &Renderer::SetSortingLayerID>("sortingLayerID")
        .Property<&LayerNameOf, &SetLayerNameOf>("sortingLayerName")
        .Property<&Renderer::sortingOrder, &Renderer::SetSortingOrder>("sortingOrder");
    script::Class<SpriteRenderer>(lua, "Engine.SpriteRenderer")
        .Base<Renderer>()
        .Property<&SpriteRenderer::sprite, &SpriteRenderer::SetSprite>("sprite")
        .Property<&SpriteRenderer::color, &SpriteRenderer::SetColor>("color")
        .Property<&SpriteRenderer::flipX, &SpriteRenderer::SetFlipX>("flipX")
        .Property<&SpriteRenderer::flipY, &SpriteRenderer::SetFlipY>("flipY");
    script::Enum<TextAlignment>(lua, "Engine.TextAlignment")
        .Value("Left", TextAlignment::Left)
        .Value("Center", TextAlignment::Center)
        .Value("Right", TextAlignment::Right);
    // The base is Component, not Renderer, so this binding gives scripts no sorting properties on
    // a text mesh. Anchor, alignment and font style are written through the range-checked setters
    // above; the number properties go straight to TextMesh.
    script::Class<TextMesh>(lua, "Engine.TextMesh")
        .Base<Component>()
        .Property<&TextOf, &SetTextOf>("text")
        .Property<&TextMesh::color, &TextMesh::SetColor>("color")
        .Property<&TextMesh::fontSize, &TextMesh::SetFontSize>("fontSize")
        .Property<&TextMesh::anchor, &SetAnchorOf>("anchor")
        .Property<&TextMesh::alignment, &SetAlignmentOf>("alignment")
        .Property<&TextMesh::lineSpacing, &TextMesh::SetLineSpacing>("lineSpacing")
        .Property<&TextMesh::characterSize, &TextMesh::SetCharacterSize>("characterSize")
        .Property<&FontOf, &TextMesh::SetFont>("font")
        .Property<&TextMesh::fontStyle, &SetStyleOf>("fontStyle")
        .Property<&TextMesh::richText, &TextMesh::SetRichText>("richText");
    // Engine.Screen.Capture(path): the next drawn frame to a PNG file.
    script::Class<Screen>(lua, "Engine.Screen").StaticMethod<&CaptureScreen>("Capture");
}

}  // namespace engine
