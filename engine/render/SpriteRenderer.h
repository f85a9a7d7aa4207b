#pragma once
// Draws a sprite in the 2D scene, tinted by its colour and mirrored by its flip flags (the
// flags mirror the picture without touching the transform's scale).
#include "engine/assets/Color.h"
#include "engine/render/Renderer.h"

namespace engine {

class SpriteRenderer : public Renderer {
public:
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    bool flipX() const { return flipX_; }
    void SetFlipX(bool flip) { flipX_ = flip; }
    bool flipY() const { return flipY_; }
    void SetFlipY(bool flip) { flipY_ = flip; }

private:
    Color color_{1.0f, 1.0f, 1.0f, 1.0f};
    bool flipX_ = false;
    bool flipY_ = false;
};

}  // namespace engine
