#pragma once
// A sprite: a rectangle of a texture with a pivot, a nine-slice border (pixels from the left,
// bottom, right and top edges that keep their size when the image is sliced) and its pixels
// per world unit.
#include <memory>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/assets/Texture2D.h"
#include "engine/scene/Rect.h"
#include "engine/ui/UIMath.h"

namespace engine {

class Sprite : public Asset {
public:
    // rect in texture pixels (origin at the lower-left corner), pivot as a fraction of it.
    // Raises engine::ArgumentError for a missing texture or a rect outside it.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100.0f, Vector4 border = {});
    // The whole texture.
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture2D> texture, Vector4 border = {});

    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    Rect rect() const { return rect_; }
    Vector2 pivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    Vector4 border() const { return border_; }
    void SetBorder(Vector4 border) { border_ = border; }
    // The rect as texture coordinates: (u0, v0, u1, v1).
    Vector4 uv() const;

    const char* TypeName() const override { return "Sprite"; }

private:
    Sprite() = default;
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_ = 100.0f;
    Vector4 border_;
};

}  // namespace engine
