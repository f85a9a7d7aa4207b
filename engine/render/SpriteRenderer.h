#pragma once
// Draws a sprite in the 2D scene, tinted by its colour and mirrored by its flip flags (the
// flags mirror the picture without touching the transform's scale). The sprite is placed on
// its pivot at the object's position, one world unit per pixelsPerUnit pixels.
#include <memory>
#include <utility>

#include "engine/assets/Color.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Sprite.h"

namespace engine {

class SpriteRenderer : public Renderer {
public:
    const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }
    Color color() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    bool flipX() const { return flipX_; }
    void SetFlipX(bool flip) { flipX_ = flip; }
    bool flipY() const { return flipY_; }
    void SetFlipY(bool flip) { flipY_ = flip; }

private:
    std::shared_ptr<Sprite> sprite_;
    Color color_{1.0f, 1.0f, 1.0f, 1.0f};
    bool flipX_ = false;
    bool flipY_ = false;
};

}  // namespace engine
