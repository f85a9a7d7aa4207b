#pragma once
// What the event system knows about one pointer (the mouse's buttons, each finger): where it
// is, where it went down, what it is over, pressing and dragging. The same object is passed
// to every event of that pointer; handlers read it during the call (keep a copy of values,
// or the shared pointer, to use them later).
#include <memory>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Vector2.h"
#include "engine/scene/Vector3.h"

namespace engine {

class Graphic;
class GraphicRaycaster;

struct RaycastResult {
    Ref<SceneObject> gameObject;
    Graphic* graphic = nullptr;
    GraphicRaycaster* module = nullptr;
    int depth = 0;
    int sortingLayer = 0;
    int sortingOrder = 0;
    Vector2 screenPosition;
    bool isValid() const { return gameObject.IsAlive(); }
};

class PointerEventData : public std::enable_shared_from_this<PointerEventData> {
public:
    enum class InputButton { Left = 0, Right = 1, Middle = 2 };

    // The mouse's buttons are -1 (left), -2 (right) and -3 (middle); fingers their id.
    static constexpr int kMouseLeft = -1;
    static constexpr int kMouseRight = -2;
    static constexpr int kMouseMiddle = -3;

    int pointerId = kMouseLeft;
    InputButton button = InputButton::Left;
    Vector2 position;       // screen pixels, lower-left origin
    Vector2 delta;          // since the last event of this pointer
    Vector2 pressPosition;  // where it went down
    Vector2 scrollDelta;
    float clickTime = 0.0f;  // unscaled time of the last click
    int clickCount = 0;      // clicks in a row (within 0.3 s of each other)
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    bool dragging = false;
    bool used = false;

    Ref<SceneObject> pointerEnter;     // the object it is over (that took the enter)
    Ref<SceneObject> pointerPress;     // the object that took the press (or will take the click)
    Ref<SceneObject> lastPress;
    Ref<SceneObject> rawPointerPress;  // the object under the pointer at the press
    Ref<SceneObject> pointerDrag;      // the object that takes the drag
    Ref<SceneObject> pointerClick;     // the object that took the last click
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Ref<SceneObject>> hovered;


    bool IsPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
    bool IsScrolling() const { return scrollDelta.x != 0.0f || scrollDelta.y != 0.0f; }
    void Use() { used = true; }
    void Reset() { used = false; }

    Vector3 worldPosition() const { return Vector3(position, 0.0f); }
};

}  // namespace engine
