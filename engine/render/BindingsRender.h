#pragma once
// Script-facing registration of the scene renderers: Engine.Renderer (sortingLayerID,
// sortingOrder), Engine.SpriteRenderer (flipX, flipY), Engine.TextMesh (text,
// characterSize), and their kinds for Engine.SceneObject:GetComponent / AddComponent
// ("SpriteRenderer", "TextMesh"; "Renderer" finds a sprite renderer too). Colours are set through
// Framework.ColorUtil.
namespace engine::script {
class LuaState;
}

namespace engine {
void BindRender(engine::script::LuaState& lua);
}
