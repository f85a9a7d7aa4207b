#pragma once
// Registers the scene renderers of object templates (engine::TemplateComponents):
//   SpriteRenderer  sprite or texture {"asset": path} (a texture becomes a sprite of the whole
//                   texture, pixelsPerUnit 100 unless given), pixelsPerUnit, color [r, g, b, a]
//                   or "#RRGGBB[AA]", sortingLayerName, sortingOrder, flipX, flipY
// (every one optional). A setting of the wrong kind is an error naming it (the instantiation
// logs it and goes on).
namespace engine {

void RegisterRenderTemplateComponents();

}  // namespace engine
