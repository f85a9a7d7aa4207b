#pragma once
// Keeps a UI element (the reference, the node this component sits on) visible above the
// on-screen keyboard: every frame it asks the host how much of the window the keyboard covers
// and moves a container node that holds the reference upwards, so that the reference's centre
// is offsetY above the keyboard's top edge; never lower than where the container started,
// never so high that the reference's top leaves the container's parent. Positions are in the
// parent's own coordinates, screen points converted through the UI camera of UILayerManager.
// Disabling the component puts the container back where it was when SetTransfContainer ran.
//
//   local adjuster = Framework.TouchKeyboardAdjuster.Get(field.transform, panel.transform)
//
// The keyboard's height is the screen height less the height of the window's visible display
// frame, which the host gives (MyHostActivity.getWindowVisibleDisplayHeight(), pixels); 0 when
// the host has no answer. A container that does not hold the reference, a container without a
// parent, or no UI camera: one warning naming the node, and the container is left alone.
#include <cstdint>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Vector2.h"
#include "engine/scene/Vector3.h"

namespace engine {
class Camera;
}

namespace Framework {

class TouchKeyboardAdjuster : public engine::Component {
public:
    static constexpr const char* FullTypeName = "Framework.TouchKeyboardAdjuster";
    // The host's answer: the height in pixels of the part of the window not covered by the
    // on-screen keyboard (Android's getWindowVisibleDisplayFrame).
    static constexpr const char* HostActivityClass = "com.tovik.quillbay.MyHostActivity";
    static constexpr const char* VisibleHeightMethod = "getWindowVisibleDisplayHeight";
    static constexpr float DefaultOffsetY = 120.0f;

    // The adjuster on the reference node's object; when there is none, one is attached and
    // given the container (for an existing one the container argument is ignored). Raises
    // engine::NullReferenceError for an absent reference.
    static engine::Ref<TouchKeyboardAdjuster> Get(const engine::Ref<engine::Transform>& transfReference,
                                                  const engine::Ref<engine::Transform>& transfContainer);

    // Stores the container, its local position, its parent and half the parent's height, and
    // the reference's starting position in the parent's coordinates.
    void SetTransfContainer(const engine::Ref<engine::Transform>& transfContainer);
    // The on-screen keyboard's height in screen pixels; 0 when the host cannot say.
    std::int32_t GetKeyboardHeight() const;

    void Awake() override;
    void Update() override;
    void OnDisable() override;

    // Margin between the keyboard's top and the reference's centre (plus half the reference's
    // height once created).
    float offsetY = DefaultOffsetY;

    // For tests and tools.
    engine::Vector2 localPositionReference() const { return _localPositionReference; }
    engine::Vector3 localPositionContainer() const { return _localPositionContainer; }
    float halfHeightReference() const { return _halfHeightReference; }
    float halfHeightParent() const { return _halfHeightParent; }
    engine::Ref<engine::Transform> container() const { return _transfContainer; }

private:
    const engine::Camera* UICamera() const;
    bool Usable() const;
    void WarnOnce(const std::string& what) const;

    engine::Ref<engine::RectTransform> _transfReference;
    engine::Vector2 _localPositionReference;
    float _halfHeightReference = 0;
    engine::Ref<engine::RectTransform> _transfParent;
    float _halfHeightParent = 0;
    engine::Ref<engine::Transform> _transfContainer;
    engine::Vector3 _localPositionContainer;
    bool _ready = false;
    mutable std::string _warned;
};

}  // namespace Framework
