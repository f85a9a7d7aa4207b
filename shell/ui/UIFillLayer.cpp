/*
 * Builds black bars along the four edges of a full-screen layer and sizes them to cover the screen
 * margins. The constructor creates the bars under the layer object made by the base class, and the
 * fill methods later change only their thickness.
 */
#include "shell/ui/UIFillLayer.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"

namespace Framework {

namespace {

// Anchors that coincide on one axis and span the other give a bar of zero thickness that stretches
// along its edge. The pivot lies on the outer edge, so the bar grows inwards.
engine::Ref<engine::RectTransform> MakeBar(const engine::Ref<engine::SceneObject>& parent, const char* name,
                                           engine::Vector2 pivot, engine::Vector2 anchorMin, engine::Vector2 anchorMax) {
    auto object = parent->scene().CreateUIObject(name);
    auto image = object->AddComponent<engine::Image>();
    image->SetColor({0.0f, 0.0f, 0.0f, 1.0f});
    object->SetParent(parent, false);
    engine::Ref<engine::RectTransform> rect(object->rectTransform());
    rect->SetPivot(pivot);
    rect->SetAnchorMin(anchorMin);
    rect->SetAnchorMax(anchorMax);
    rect->SetOffsetMin({0.0f, 0.0f});
    rect->SetOffsetMax({0.0f, 0.0f});
    return rect;
}

}  // namespace

UIFillLayer::UIFillLayer(const std::string& name, const engine::Ref<engine::Transform>& root) : UILayer(name, root) {
    _transfLeft = MakeBar(_gameObject, "Left", {0.0f, 0.5f}, {0.0f, 0.0f}, {0.0f, 1.0f});
    _transfRight = MakeBar(_gameObject, "Right", {1.0f, 0.5f}, {1.0f, 0.0f}, {1.0f, 1.0f});
    _transfTop = MakeBar(_gameObject, "Top", {0.5f, 1.0f}, {0.0f, 1.0f}, {1.0f, 1.0f});
    _transfBottom = MakeBar(_gameObject, "Bottom", {0.5f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f});
}

// Each side takes half the fill: 200 gives both bars a width of 100, while y stays 0 because the
// anchors already span the height. The base version is not called, as it would inset this layer.
void UIFillLayer::SetFillWidth(float fillWidth, float) {
    const engine::Vector2 size{fillWidth * 0.5f, 0.0f};
    _transfLeft->SetSizeDelta(size);
    _transfRight->SetSizeDelta(size);
}

void UIFillLayer::SetFillHeight(float fillHeight, float) {
    const engine::Vector2 size{0.0f, fillHeight * 0.5f};
    _transfTop->SetSizeDelta(size);
    _transfBottom->SetSizeDelta(size);
}

}  // namespace Framework
