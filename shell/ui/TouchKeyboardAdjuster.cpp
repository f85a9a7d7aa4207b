/*
 * Lifts a container so that a node inside it stays above the on-screen keyboard. Get attaches the
 * component and hands over the container; SetTransfContainer records the rest positions of
 * container and reference, both in the coordinates of the container's parent, and sets _ready only
 * once its checks have passed. Update converts the keyboard's top edge into those coordinates and
 * works out the container's position from the recorded ones, so shifts do not add up from frame to
 * frame. OnDisable restores the recorded position.
 */
#include "shell/ui/TouchKeyboardAdjuster.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/host/HostBridge.h"
#include "engine/log/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Screen.h"
#include "shell/ui/UILayerManager.h"

namespace Framework {

using engine::Ref;
using engine::Vector2;
using engine::Vector3;

Ref<TouchKeyboardAdjuster> TouchKeyboardAdjuster::Get(const Ref<engine::Transform>& transfReference,
                                                      const Ref<engine::Transform>& transfContainer) {
    if (!transfReference) throw engine::NullReferenceError("TouchKeyboardAdjuster.Get: the reference node is absent");
    engine::SceneObject& o = transfReference->gameObject();
    if (Ref<TouchKeyboardAdjuster> have = o.GetComponent<TouchKeyboardAdjuster>()) return have;
    Ref<TouchKeyboardAdjuster> made = o.AddComponent<TouchKeyboardAdjuster>();
    made->SetTransfContainer(transfContainer);
    return made;
}

// Only the last message is remembered: the same text twice in a row is logged once, but it is
// logged again after a different one.
void TouchKeyboardAdjuster::WarnOnce(const std::string& what) const {
    if (_warned == what) return;
    _warned = what;
    engine::Log::Warning("TouchKeyboardAdjuster on \"" + gameObject().path() + "\": " + what);
}

namespace {
// The canvas places its root (and so every rectangle below it) when it lays out, which may not
// have happened yet in the frame a view is built: measure after it has.
void LayOut(const engine::RectTransform& node) {
    if (engine::Ref<engine::Canvas> canvas = node.gameObject().GetComponentInParent<engine::Canvas>())
        if (engine::Canvas* root = canvas->rootCanvas()) root->drawList();
}
}  // namespace

const engine::Camera* TouchKeyboardAdjuster::UICamera() const {
    UILayerManager* ui = UILayerManager::instance.Get();
    return ui ? ui->camera().Get() : nullptr;
}

void TouchKeyboardAdjuster::Awake() {
    _transfReference = Ref<engine::RectTransform>(gameObject().rectTransform());
    _halfHeightReference = _transfReference ? _transfReference->rect().height * 0.5f : 0.0f;
    // Adding half the height turns a margin below the reference into one below its centre: with
    // 120 and a height of 80, the centre sits 160 above the keyboard.
    offsetY += _halfHeightReference;
    if (!_transfReference) WarnOnce("the node is not a UI node (no rectangle); nothing is kept above the keyboard");
    // Attached to an inactive object, it was given its container before it woke.
    if (_transfContainer && !_ready) SetTransfContainer(_transfContainer);
}

void TouchKeyboardAdjuster::SetTransfContainer(const Ref<engine::Transform>& transfContainer) {
    // Cleared first, so that each early return below leaves Update and OnDisable without effect.
    _ready = false;
    _transfContainer = transfContainer;
    _transfParent = {};
    // Needed when the container arrives before Awake has run.
    if (!_transfReference) _transfReference = Ref<engine::RectTransform>(gameObject().rectTransform());
    if (!_transfReference) return;
    if (!transfContainer) {
        WarnOnce("the container is absent; nothing is moved");
        return;
    }
    // Whatever position the container has now becomes its rest position, which Update measures
    // from and OnDisable restores.
    _localPositionContainer = transfContainer->localPosition();
    Ref<engine::Transform> parent = transfContainer->parent();
    engine::RectTransform* parentRect = parent ? dynamic_cast<engine::RectTransform*>(parent.Get()) : nullptr;
    if (!parentRect) {
        WarnOnce("the container \"" + transfContainer->gameObject().path() +
                 (parent ? "\" has a parent that is not a UI node" : "\" has no parent") + "; nothing is moved");
        return;
    }
    _transfParent = Ref<engine::RectTransform>(parentRect);
    LayOut(*parentRect);
    _halfHeightParent = parentRect->rect().height * 0.5f;
    // Moving the container carries the reference along only if the reference is below it.
    if (!gameObject().IsChildOf(transfContainer->gameObject())) {
        WarnOnce("the node is not under the container \"" + transfContainer->gameObject().path() + "\"; nothing is moved");
        return;
    }
    const engine::Camera* camera = UICamera();
    if (!camera) {
        WarnOnce("there is no UI camera (UILayerManager); nothing is moved");
        return;
    }
    // Goes through the screen as Update does, so that the two results can be compared.
    const Vector2 screen = engine::RectTransformUtility::WorldToScreenPoint(camera, _transfReference->position());
    Vector2 local;
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*parentRect, screen, camera, local)) {
        WarnOnce("the container's parent has no area on the screen; nothing is moved");
        return;
    }
    _localPositionReference = local;
    _ready = true;
}

std::int32_t TouchKeyboardAdjuster::GetKeyboardHeight() const {
    try {
        std::shared_ptr<engine::HostBridge> host = engine::HostBridge::Current();
        if (!host) return 0;
        std::unique_ptr<engine::HostClass> activity = host->FindClass(HostActivityClass);
        const std::int32_t visible = activity->CallStatic<std::int32_t>(VisibleHeightMethod);
        const std::int32_t screen = engine::Screen::height();
        // An answer outside the screen says nothing about a keyboard.
        if (visible <= 0 || visible > screen) return 0;
        // With a screen of 1920 and 1200 visible, the keyboard is 720 high.
        return screen - visible;
    } catch (const std::exception&) {
        return 0;
    }
}

// Checked again each frame, because the nodes or the camera can go away after setup.
bool TouchKeyboardAdjuster::Usable() const {
    return _ready && _transfReference && _transfContainer && _transfParent && UICamera();
}

void TouchKeyboardAdjuster::Update() {
    if (!Usable()) return;
    const engine::Camera* camera = UICamera();
    LayOut(*_transfParent);
    // The x only completes the screen point; the container's own x is kept.
    const float x = engine::RectTransformUtility::WorldToScreenPoint(camera, _transfReference->position()).x;
    const float k = static_cast<float>(GetKeyboardHeight());
    Vector2 edge;
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*_transfParent, {x, k}, camera, edge)) return;
    float y = edge.y + offsetY;
    // The upper limit is tested first. With half heights 960 (parent) and 40 (reference), offsetY
    // 160 and a rest y of -700, an edge at -160 gives y = 0 and lifts the container by 700; an
    // edge at -960 gives -800, which is raised to -700, so the container is at rest.
    if (y + _halfHeightReference > _halfHeightParent) y = _halfHeightParent - _halfHeightReference;
    else if (y < _localPositionReference.y) y = _localPositionReference.y;
    const Vector3 now = _transfContainer->localPosition();
    const Vector3 want{now.x, y - _localPositionReference.y + _localPositionContainer.y, now.z};
    if (want.x != now.x || want.y != now.y || want.z != now.z) _transfContainer->SetLocalPosition(want);
}

void TouchKeyboardAdjuster::OnDisable() {
    if (_ready && _transfContainer) _transfContainer->SetLocalPosition(_localPositionContainer);
}

}  // namespace Framework
