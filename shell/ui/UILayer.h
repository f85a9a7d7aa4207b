#pragma once
// One full-screen layer of the UI canvas: a scene object with a rect transform that covers its
// parent exactly. Views are shown by adding their objects to a layer. When the screen has
// margins outside the design area, the layer is inset to the area through its anchors.
#include <memory>
#include <string>

#include "engine/scene/Ref.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"

namespace Framework {

class UILayer {
public:
    using Ptr = std::shared_ptr<UILayer>;

    // A new object `name` made a child of root without keeping its world position, anchors
    // (0, 0) to (1, 1), offsets (0, 0). Without a root the layer is a root of the active scene
    // (engine::InvalidOperationError when there is none).
    UILayer(const std::string& name, const engine::Ref<engine::Transform>& root);
    virtual ~UILayer() = default;
    UILayer(const UILayer&) = delete;
    UILayer& operator=(const UILayer&) = delete;

    // Sets the anchors to (fillWidth * 0.5 / width, 0) .. (1 - fillWidth * 0.5 / width, 1).
    virtual void SetFillWidth(float fillWidth, float width);
    // Sets the anchors to (0, fillHeight * 0.5 / height) .. (1, 1 - fillHeight * 0.5 / height).
    virtual void SetFillHeight(float fillHeight, float height);

    engine::Ref<engine::RectTransform> GetTransform() const { return _transform; }
    engine::Ref<engine::SceneObject> gameObject() const { return _gameObject; }

    // Makes child a child of the layer (keeping its world position when worldPositionStays).
    void AddChild(const engine::Ref<engine::Transform>& child, bool worldPositionStays);
    // Detaches child to the scene root; it stays in the scene.
    void RemoveChild(const engine::Ref<engine::Transform>& child);
    // Moves child to the bottom or the top of its siblings.
    void SetAsFirstSibling(const engine::Ref<engine::Transform>& child);
    void SetAsLastSibling(const engine::Ref<engine::Transform>& child);

protected:
    engine::Ref<engine::SceneObject> _gameObject;
    engine::Ref<engine::RectTransform> _transform;
};

}  // namespace Framework
