#pragma once
// A texture drawn in its rectangle, showing the part uvRect of it (texture coordinates,
// (0, 0, 1, 1) for the whole texture).
#include <memory>

#include "engine/assets/Texture2D.h"
#include "engine/ui/Graphic.h"

namespace engine {

class RawImage : public Graphic {
public:
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    void SetTexture(std::shared_ptr<Texture2D> texture);
    Rect uvRect() const { return uvRect_; }
    void SetUvRect(Rect r);
    // Makes the RectTransform the texture's size in pixels.
    void SetNativeSize();

    std::shared_ptr<Texture2D> mainTexture() const override { return texture_; }
    void PopulateMesh(std::vector<UIQuad>& quads, const Rect& rect) const override;

private:
    std::shared_ptr<Texture2D> texture_;
    Rect uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace engine
