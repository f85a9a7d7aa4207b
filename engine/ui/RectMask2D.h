#pragma once
// A rectangular mask: the graphics below its object (not the object's own graphic) are drawn
// only inside its rectangle, shrunk by padding (left, bottom, right, top in its own units),
// and take the pointer only there. A scroll list's viewport is the usual one. Masks nest: a
// graphic is clipped by every mask above it, up to its canvas. The clip is the box around
// the rectangle on the screen (a rotated mask clips to that box).
#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/ui/UIMath.h"

namespace engine {

class RectMask2D : public Component {
public:
    Vector4 padding() const { return padding_; }
    void SetPadding(Vector4 padding) {
        padding_ = padding;
        version_ = ui::NextStamp();
    }
    std::uint64_t version() const { return version_; }

    void OnEnable() override { ui::MarkStructureChanged(); }
    void OnDisable() override { ui::MarkStructureChanged(); }
    void OnDestroy() override { ui::MarkStructureChanged(); }

private:
    Vector4 padding_{};
    std::uint64_t version_ = ui::NextStamp();
};

}  // namespace engine
