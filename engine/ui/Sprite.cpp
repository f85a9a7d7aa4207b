/*
 * Builds sprites over a texture and turns their pixel rectangle into texture coordinates. Create
 * checks its input before it makes the object, so a bad texture, rectangle or scale raises with
 * nothing built; FromTexture goes through it as well.
 */
#include "engine/ui/Sprite.h"

#include "engine/core/Errors.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       Vector4 border) {
    if (!texture) throw ArgumentError("a sprite needs a texture");
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.xMax() > static_cast<float>(texture->width()) ||
        rect.yMax() > static_cast<float>(texture->height()))
        throw ArgumentError("the sprite rectangle lies outside the texture \"" + texture->name() + "\"");
    // Written as a negation so that NaN is refused too.
    if (!(pixelsPerUnit > 0)) throw ArgumentError("a sprite needs more than 0 pixels per unit");
    std::shared_ptr<Sprite> s(new Sprite());
    s->SetName(texture->name());
    s->texture_ = std::move(texture);
    s->rect_ = rect;
    s->pivot_ = pivot;
    s->pixelsPerUnit_ = pixelsPerUnit;
    s->border_ = border;
    return s;
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture2D> texture, Vector4 border) {
    // Checked here as well, because the size is read before Create runs.
    if (!texture) throw ArgumentError("a sprite needs a texture");
    Rect r(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    return Create(std::move(texture), r, {0.5f, 0.5f}, 100.0f, border);
}

// A rect with x 64 and width 64 in a texture 256 wide gives u from 0.25 to 0.5.
Vector4 Sprite::uv() const {
    float w = texture_ ? static_cast<float>(texture_->width()) : 1.0f;
    float h = texture_ ? static_cast<float>(texture_->height()) : 1.0f;
    return {rect_.x / w, rect_.y / h, rect_.xMax() / w, rect_.yMax() / h};
}

}  // namespace engine
