#pragma once
// The black bars over the margins outside the design area: a full-screen layer with four
// black images at its edges, of zero size until a fill is set. Setting a fill sizes the bars
// and leaves the fill layer itself full-screen.
#include <string>

#include "engine/scene/Ref.h"
#include "engine/scene/RectTransform.h"
#include "shell/ui/UILayer.h"

namespace Framework {

class UIFillLayer : public UILayer {
public:
    UIFillLayer(const std::string& name, const engine::Ref<engine::Transform>& root);

    // The left and right bars become fillWidth * 0.5 wide.
    void SetFillWidth(float fillWidth, float width) override;
    // The top and bottom bars become fillHeight * 0.5 high.
    void SetFillHeight(float fillHeight, float height) override;

    engine::Ref<engine::RectTransform> left() const { return _transfLeft; }
    engine::Ref<engine::RectTransform> right() const { return _transfRight; }
    engine::Ref<engine::RectTransform> top() const { return _transfTop; }
    engine::Ref<engine::RectTransform> bottom() const { return _transfBottom; }

private:
    engine::Ref<engine::RectTransform> _transfLeft;
    engine::Ref<engine::RectTransform> _transfRight;
    engine::Ref<engine::RectTransform> _transfTop;
    engine::Ref<engine::RectTransform> _transfBottom;
};

}  // namespace Framework
