/*
 * Gives four kinds of drawable the same call shape, packing the four components into one colour
 * for the target's own SetColor; no value is clamped here.
 */
#include "shell/util/ColorUtil.h"

namespace Framework {

void ColorUtil::SetColor(engine::Image& target, float r, float g, float b, float a) { target.SetColor({r, g, b, a}); }

void ColorUtil::SetColor(engine::Text& target, float r, float g, float b, float a) { target.SetColor({r, g, b, a}); }

void ColorUtil::SetColor(engine::SpriteRenderer& target, float r, float g, float b, float a) { target.SetColor({r, g, b, a}); }

void ColorUtil::SetColor(engine::TextMesh& target, float r, float g, float b, float a) { target.SetColor({r, g, b, a}); }

}  // namespace Framework
