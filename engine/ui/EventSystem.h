#pragma once
// The event system: turns pointer input into events on the UI objects under the pointers.
//
// Each frame (in its Update) the current event system reads the input state (Input): every
// touch as a pointer of its own, or, without touches, the mouse's three buttons. Pointer
// input can also be given directly (PointerDown, PointerMove, PointerUp), which dispatches at
// once, as tests and tools do.
//
// For each pointer it raycasts the canvases (topmost canvas and graphic first) and sends:
//   enter / exit   as the object under the pointer changes (to it and its parents up to the
//                  parent shared with the previous one); a finger exits when it lifts
//   down           at the press, to the first object up from the hit that handles it
//   up             at the release, to the object that took the press
//   click          at the release, when the object that took the press also handles the
//                  click for the object now under the pointer (down and up on the same one)
//   begin drag     once the pointer has moved pixelDragThreshold pixels from the press, to
//                  the drag handler found at the press; then drag at each movement (delta:
//                  since the last event) and end drag at the release, and drop to the object
//                  under the pointer
// A drag handler that is not the pressed object cancels the press when the drag begins (up
// to the pressed object, no click).
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

class EventSystem : public Component {
public:
    // The most recently enabled event system, or null.
    static EventSystem* current();

    int pixelDragThreshold() const { return dragThreshold_; }
    void SetPixelDragThreshold(int pixels) { dragThreshold_ = pixels < 0 ? 0 : pixels; }

    // Every hit at the pointer's position, topmost first.
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const;
    static void RaycastAllAt(Vector2 screenPoint, std::vector<RaycastResult>& results);
    // The topmost hit at a point of the screen, or an invalid result.
    static RaycastResult RaycastFirst(Vector2 screenPoint);

    // Whether the pointer (default: the mouse's left button, or any finger) is over a UI object.
    bool IsPointerOverGameObject(int pointerId = PointerEventData::kMouseLeft) const;

    // Direct pointer input, dispatched at once. A pointer that is not down yet is created by
    // PointerDown (or by a PointerMove: hovering).
    void PointerDown(int pointerId, Vector2 position, PointerEventData::InputButton button = PointerEventData::InputButton::Left);
    void PointerMove(int pointerId, Vector2 position);
    void PointerUp(int pointerId, Vector2 position);
    // One pointer's input of one frame: its position and whether it went down or up.
    void ProcessPointer(int pointerId, Vector2 position, bool pressed, bool released,
                        PointerEventData::InputButton button, bool isTouch, bool tracksHover);

    // The data of a pointer, or null when the system does not track it.
    std::shared_ptr<PointerEventData> GetPointerData(int pointerId) const;

    // Reads the input state and dispatches (the Update of the current system).
    void ProcessInput();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Sends one event to the handlers of one object; true when some component handled it.
    template <class H, class Arg>
    static bool Execute(SceneObject* target, Arg& eventData, void (H::*fn)(Arg&));
    // From target up through its parents, to the first object that handles the event; returns it.
    template <class H, class Arg>
    static SceneObject* ExecuteHierarchy(SceneObject* target, Arg& eventData, void (H::*fn)(Arg&));
    // The first object from target up that handles H, or null.
    template <class H>
    static SceneObject* GetEventHandler(SceneObject* target);

private:
    PointerEventData& Pointer(int id, bool& created);
    void HandleEnterExit(PointerEventData& p, SceneObject* newEnter);
    void ReleasePointer(int id);

    int dragThreshold_ = 10;
    std::unordered_map<int, std::shared_ptr<PointerEventData>> pointers_;
    bool processing_ = false;
};

template <class H, class Arg>
bool EventSystem::Execute(SceneObject* target, Arg& eventData, void (H::*fn)(Arg&)) {
    if (!target || target->IsDestroyed() || !target->activeInHierarchy()) return false;
    bool handled = false;
    for (const auto& c : target->GetAllComponents()) {
        Component* comp = c.Get();
        if (!comp || !comp->isActiveAndEnabled()) continue;
        if (H* h = dynamic_cast<H*>(comp)) {
            handled = true;
            (h->*fn)(eventData);
        }
    }
    return handled;
}

template <class H>
SceneObject* EventSystem::GetEventHandler(SceneObject* target) {
    for (SceneObject* o = target; o; o = o->parent().Get()) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->GetAllComponents()) {
            Component* comp = c.Get();
            if (comp && comp->isActiveAndEnabled() && dynamic_cast<H*>(comp)) return o;
        }
    }
    return nullptr;
}

template <class H, class Arg>
SceneObject* EventSystem::ExecuteHierarchy(SceneObject* target, Arg& eventData, void (H::*fn)(Arg&)) {
    SceneObject* handler = GetEventHandler<H>(target);
    if (handler) Execute<H>(handler, eventData, fn);
    return handler;
}

}  // namespace engine
