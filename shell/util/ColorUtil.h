#pragma once
// Colour of a UI image, UI text, sprite renderer or text mesh in one call, for scripts;
// components in 0 … 1.
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace Framework {

class ColorUtil {
public:

    static void SetColor(engine::Image& target, float r, float g, float b, float a);
    static void SetColor(engine::Text& target, float r, float g, float b, float a);
    static void SetColor(engine::SpriteRenderer& target, float r, float g, float b, float a);
    static void SetColor(engine::TextMesh& target, float r, float g, float b, float a);
};

}  // namespace Framework
