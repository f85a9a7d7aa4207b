/*
 * Draws a texture as a single quad: the setters store the texture and the part to show and mark
 * the vertices dirty, and PopulateMesh builds the quad from them.
 */
#include "engine/ui/RawImage.h"

#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"

namespace engine {

void RawImage::SetTexture(std::shared_ptr<Texture2D> texture) {
    texture_ = std::move(texture);
    SetVerticesDirty();
}

void RawImage::SetUvRect(Rect r) {
    // An equal rectangle returns early and causes no rebuild.
    if (r == uvRect_) return;
    uvRect_ = r;
    SetVerticesDirty();
}

void RawImage::SetNativeSize() {
    RectTransform* rt = rectTransform();
    // Without a RectTransform or a texture the size stays as it is.
    if (!rt || !texture_) return;
    // Only the shown part counts: 256 pixels with a uvRect width of 0.5 give 128.
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, static_cast<float>(texture_->width()) * uvRect_.width);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, static_cast<float>(texture_->height()) * uvRect_.height);
}

void RawImage::PopulateMesh(std::vector<UIQuad>& quads, const Rect& rect) const {
    Color c = color();
    UIQuad q;
    // Corners run from the minimum corner up the y axis and around, each paired with the matching
    // corner of uvRect.
    q.v[0] = {{rect.xMin(), rect.yMin()}, {uvRect_.xMin(), uvRect_.yMin()}, c};
    q.v[1] = {{rect.xMin(), rect.yMax()}, {uvRect_.xMin(), uvRect_.yMax()}, c};
    q.v[2] = {{rect.xMax(), rect.yMax()}, {uvRect_.xMax(), uvRect_.yMax()}, c};
    q.v[3] = {{rect.xMax(), rect.yMin()}, {uvRect_.xMax(), uvRect_.yMin()}, c};
    quads.push_back(q);
}

}  // namespace engine
