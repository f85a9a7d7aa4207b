/*
 * Creates a stretched UI object and manages the views placed under it. The constructor attaches
 * the object to the given root or to the active scene, then makes it fill its parent. The fill
 * methods later move the anchors inwards, and the child methods act on the objects behind the
 * transforms they are given.
 */
#include "shell/ui/UILayer.h"

#include "engine/core/Errors.h"
#include "engine/scene/Scene.h"

namespace Framework {

namespace {

// Gives the child methods one shared null check; what names the absent transform in the error.
engine::SceneObject& ObjectOf(const engine::Ref<engine::Transform>& t, const char* what) {
    if (!t) throw engine::NullReferenceError(std::string("UILayer: the ") + what + " transform is absent");
    return t->gameObject();
}

}  // namespace

UILayer::UILayer(const std::string& name, const engine::Ref<engine::Transform>& root) {
    if (root) {
        engine::SceneObject& parent = root->gameObject();
        _gameObject = parent.scene().CreateUIObject(name);
        _gameObject->SetParent(engine::Ref<engine::SceneObject>(&parent), false);
    } else {
        engine::Scene* scene = engine::Scene::Active();
        if (!scene) throw engine::InvalidOperationError("UILayer: there is no scene to make layer \"" + name + "\" in");
        _gameObject = scene->CreateUIObject(name);
    }
    // Zero offsets put the edges exactly on the anchors, so the fill methods need to change only
    // the anchors.
    _transform = engine::Ref<engine::RectTransform>(_gameObject->rectTransform());
    _transform->SetAnchorMin({0.0f, 0.0f});
    _transform->SetAnchorMax({1.0f, 1.0f});
    _transform->SetOffsetMin({0.0f, 0.0f});
    _transform->SetOffsetMax({0.0f, 0.0f});
}

// Insets both sides equally: fillWidth 200 with width 1000 gives a = 0.1 and x anchors 0.1 to 0.9.
// The width must not be zero. Both axes are written, so the y anchors return to 0 and 1.
void UILayer::SetFillWidth(float fillWidth, float width) {
    const float a = fillWidth * 0.5f / width;
    _transform->SetAnchorMin({a, 0.0f});
    _transform->SetAnchorMax({1.0f - a, 1.0f});
}

void UILayer::SetFillHeight(float fillHeight, float height) {
    const float b = fillHeight * 0.5f / height;
    _transform->SetAnchorMin({0.0f, b});
    _transform->SetAnchorMax({1.0f, 1.0f - b});
}

void UILayer::AddChild(const engine::Ref<engine::Transform>& child, bool worldPositionStays) {
    ObjectOf(child, "child").SetParent(_gameObject, worldPositionStays);
}

// The empty parent makes the child a root object, and true keeps its world position.
void UILayer::RemoveChild(const engine::Ref<engine::Transform>& child) {
    ObjectOf(child, "child").SetParent({}, true);
}

void UILayer::SetAsFirstSibling(const engine::Ref<engine::Transform>& child) {
    ObjectOf(child, "child").SetAsFirstSibling();
}

void UILayer::SetAsLastSibling(const engine::Ref<engine::Transform>& child) {
    ObjectOf(child, "child").SetAsLastSibling();
}

}  // namespace Framework
