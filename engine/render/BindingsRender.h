#pragma once
// Script-facing registration of the scene renderers: Engine.Renderer (sortingLayerID,
// sortingLayerName, sortingOrder), Engine.SpriteRenderer (sprite, color, flipX, flipY),
// Engine.TextMesh (text, color, fontSize, anchor as Engine.TextAnchor, characterSize, font,
// fontStyle, richText), and
// their component kinds (engine/scene/ComponentKinds.h: "SpriteRenderer", "TextMesh";
// "Renderer" finds a sprite renderer too, and is never added by name). Engine.Screen.Capture(path)
// (registered after Engine.Screen) asks for the next drawn frame as a PNG file. Engine.Color,
// Engine.Sprite and Engine.TextAnchor come from engine::ui::BindUI.
namespace engine::script {
class LuaState;
}

namespace engine {
void BindRender(engine::script::LuaState& lua);
// The renderers' component kinds and template factories (engine/render/RenderTemplates.h);
// BindRender registers them as well.
void RegisterRenderComponentKinds();
}
