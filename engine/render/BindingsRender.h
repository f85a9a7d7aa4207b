#pragma once
// Script-facing registration of the scene renderers: Engine.Renderer (sortingLayerID,
// sortingOrder), Engine.SpriteRenderer (flipX, flipY), Engine.TextMesh (text,
// characterSize), and their kinds for Engine.SceneObject:GetComponent / AddComponent
// ("SpriteRenderer", "TextMesh"; "Renderer" finds a sprite renderer too). Colours are set through
// Framework.ColorUtil. Engine.Screen.Capture(path) (registered after Engine.Screen) asks for
// the next drawn frame as a PNG file.
namespace engine::script {
class LuaState;
}

namespace engine {
void BindRender(engine::script::LuaState& lua);
}
