#pragma once
// The transform of a UI object: a rectangle laid out in its parent's rectangle.
//   size      = parent size * (anchorMax - anchorMin) + sizeDelta
//   rect      = the rectangle of that size around the pivot, in the object's own space
//   position  = the anchor point (the point between the anchors at the pivot's fraction, in
//               the parent's rectangle) + anchoredPosition
// An object whose parent has no RectTransform (a canvas root) lays out in an empty rectangle
// at its parent's origin: its size is its sizeDelta, which the canvas sets to the screen or
// canvas size. The world rectangle is the box around the rectangle's corners in world space.
#include <array>

#include "engine/scene/Rect.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Vector2.h"

namespace engine {

class RectTransform : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    Vector2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 v) {
        anchorMin_ = v;
        MarkChanged();
    }
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 v) {
        anchorMax_ = v;
        MarkChanged();
    }
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 v) {
        pivot_ = v;
        MarkChanged();
    }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 v) {
        sizeDelta_ = v;
        MarkChanged();
    }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 v) {
        anchoredPosition_ = v;
        MarkChanged();
    }

    // Edges relative to the anchors (lower-left and upper-right).
    Vector2 offsetMin() const;
    void SetOffsetMin(Vector2 v);
    Vector2 offsetMax() const;
    void SetOffsetMax(Vector2 v);
    // Makes the rectangle size along axis exactly size, keeping the anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The rectangle in the object's own space, and the parent's rectangle it is laid out in.
    Rect rect() const;
    Rect ParentRect() const;

    Vector3 localPosition() const override;
    void SetLocalPosition(Vector3 p) override;

    // Lower-left, upper-left, upper-right, lower-right, in world space.
    std::array<Vector3, 4> WorldCorners() const;
    Rect WorldRect() const;

private:
    Vector2 AnchorPoint() const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    Vector2 anchoredPosition_;
};

}  // namespace engine
