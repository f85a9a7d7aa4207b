/*
 * Derives a UI rectangle from the stored anchors, pivot, size delta and anchored position each
 * time it is asked for. Queries climb through ParentRect to the ancestors' rectangles, while the
 * position, offset and size setters work backwards to the stored values and end with MarkChanged.
 */
#include "engine/scene/RectTransform.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"

namespace engine {

Rect RectTransform::ParentRect() const {
    auto p = gameObject().parent();
    if (p) {
        if (RectTransform* pr = p->rectTransform()) return pr->rect();
    }
    return {};
}

Rect RectTransform::rect() const {
    Vector2 parentSize = ParentRect().size();
    // With a parent 800 wide, anchors at 0.25 and 0.75 and a size delta of 100, the width is 800 *
    // 0.5 + 100 = 500; a pivot of 0.5 then puts the left edge at -250.
    Vector2 size = Vector2::Scale(parentSize, anchorMax_ - anchorMin_) + sizeDelta_;
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorPoint() const {
    Rect pr = ParentRect();
    Vector2 at = anchorMin_ + Vector2::Scale(anchorMax_ - anchorMin_, pivot_);
    return pr.min() + Vector2::Scale(pr.size(), at);
}

Vector3 RectTransform::localPosition() const {
    Vector2 p = AnchorPoint() + anchoredPosition_;
    return {p.x, p.y, localPosition_.z};
}

void RectTransform::SetLocalPosition(Vector3 p) {
    // The inverse of localPosition: x and y are kept only as an offset from the anchor point, so a
    // later change of anchors or parent size moves the object.
    anchoredPosition_ = p.xy() - AnchorPoint();
    localPosition_.z = p.z;
    MarkChanged();
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition_ - Vector2::Scale(sizeDelta_, pivot_); }

Vector2 RectTransform::offsetMax() const {
    return anchoredPosition_ + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
}

void RectTransform::SetOffsetMin(Vector2 v) {
    // Moves the lower-left corner and leaves offsetMax alone. With size delta 100, pivot 0.5 and
    // position 0, changing offsetMin from -50 to -30 gives size delta 80 and position 10, so
    // offsetMax stays 10 + 40 = 50.
    Vector2 offset = v - offsetMin();
    sizeDelta_ -= offset;
    anchoredPosition_ += Vector2::Scale(offset, Vector2::one() - pivot_);
    MarkChanged();
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 offset = v - offsetMax();
    sizeDelta_ += offset;
    anchoredPosition_ += Vector2::Scale(offset, pivot_);
    MarkChanged();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    Vector2 parentSize = ParentRect().size();
    if (axis == Axis::Horizontal)
        sizeDelta_.x = size - parentSize.x * (anchorMax_.x - anchorMin_.x);
    else
        sizeDelta_.y = size - parentSize.y * (anchorMax_.y - anchorMin_.y);
    MarkChanged();
}

std::array<Vector3, 4> RectTransform::WorldCorners() const {
    Rect r = rect();
    Matrix m = LocalToWorld();
    return {m.Apply({r.xMin(), r.yMin(), 0}), m.Apply({r.xMin(), r.yMax(), 0}), m.Apply({r.xMax(), r.yMax(), 0}),
            m.Apply({r.xMax(), r.yMin(), 0})};
}

Rect RectTransform::WorldRect() const {
    auto c = WorldCorners();
    // Seeded from a real corner, not from zero, so that the box does not stretch to the world
    // origin. All corners are compared because a rotation can make any of them the extreme one.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace engine
