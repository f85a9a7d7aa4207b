#pragma once
// A view built in the app's content that spans the middle 80 % of its parent's width and its
// full height: on creation its rect transform's anchors become (0.1, 0) to (0.9, 1) and both
// offsets (0, 0).
#include "engine/scene/Component.h"

namespace Framework {

class UIStretch : public engine::Component {
public:
    static constexpr float FringePersent = 0.1f;

    void Awake() override;
    // The fraction of the parent's width left free on each side.
    float GetFringePersent() const { return FringePersent; }
};

}  // namespace Framework
