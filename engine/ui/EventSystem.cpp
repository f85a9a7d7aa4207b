/*
 * Raycasts each pointer's position against the canvases and turns changes in what it hits, and in
 * its press state, into handler calls on scene objects. Update lets just the current system run
 * ProcessInput, which feeds the touches, or else the mouse buttons, through ProcessPointer; direct
 * pointer input ends in the same method. Per-pointer state stays in pointers_ between frames, so a
 * release can be matched with its press. Handlers run in the middle of this work and may change
 * the scene or disable the system, so shared pointers to the data are held across the calls.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Input.h"

namespace engine {

namespace {

constexpr float kClickInterval = 0.3f;

std::vector<EventSystem*>& Enabled() {
    static std::vector<EventSystem*> v;
    return v;
}

// Enabled raycasters, topmost canvas first; recomputed when UI state or the frame changed.
const std::vector<GraphicRaycaster*>& OrderedRaycasters() {
    static std::vector<GraphicRaycaster*> ordered;
    static std::uint64_t stamp = 0;
    static std::int64_t frame = -1;
    static std::size_t count = 0;
    const auto& all = GraphicRaycaster::All();
    // The sorted list is reused until the UI stamp, the frame or the number of raycasters changes,
    // so several pointers in one frame share one sort.
    if (stamp == ui::CurrentStamp() && frame == Time::frameCount() && count == all.size()) return ordered;
    ordered.clear();
    for (GraphicRaycaster* r : all)
        if (r->canvas() && r->isActiveAndEnabled()) ordered.push_back(r);
    if (ordered.size() > 1)
        std::stable_sort(ordered.begin(), ordered.end(), [](GraphicRaycaster* a, GraphicRaycaster* b) {
            Canvas* ca = a->canvas()->drawingCanvas();
            Canvas* cb = b->canvas()->drawingCanvas();
            // The arguments are swapped: the canvas drawn later lies on top and must sort to the
            // front. Ties keep the order of All().
            return Canvas::DrawsBefore(*cb, *ca);
        });
    stamp = ui::CurrentStamp();
    frame = Time::frameCount();
    count = all.size();
    return ordered;
}

// Walks up from a and returns the first object that is also b or one of b's parents, so a or b
// itself can be the result. Null when either is missing or they share no root.
SceneObject* CommonRoot(SceneObject* a, SceneObject* b) {
    if (!a || !b) return nullptr;
    for (SceneObject* x = a; x; x = x->parent().Get())
        for (SceneObject* y = b; y; y = y->parent().Get())
            if (x == y) return x;
    return nullptr;
}

bool ShouldStartDrag(Vector2 press, Vector2 now, float threshold, bool useThreshold) {
    if (!useThreshold) return true;
    Vector2 d = press - now;
    // Comparing squares avoids a square root. At the default threshold of 10, a move of (6, 8)
    // gives 36 + 64 = 100, which is just enough to start the drag.
    return d.x * d.x + d.y * d.y >= threshold * threshold;
}

}  // namespace

EventSystem* EventSystem::current() { return Enabled().empty() ? nullptr : Enabled().back(); }

void EventSystem::OnEnable() { Enabled().push_back(this); }

void EventSystem::OnDisable() {
    std::erase(Enabled(), this);
    // Pointers over objects leave them; presses and drags end without a click.
    std::vector<int> ids;
    // The ids are copied first because handlers called by ReleasePointer may add or erase entries,
    // which could invalidate a loop over the map itself.
    for (auto& [id, p] : pointers_) ids.push_back(id);
    for (int id : ids) ReleasePointer(id);
    pointers_.clear();
}

void EventSystem::Update() {
    if (current() == this) ProcessInput();
}

void EventSystem::RaycastAllAt(Vector2 point, std::vector<RaycastResult>& results) {
    for (GraphicRaycaster* r : OrderedRaycasters()) r->Raycast(point, results);
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
    RaycastAllAt(eventData.position, results);
}

RaycastResult EventSystem::RaycastFirst(Vector2 point) {
    for (GraphicRaycaster* r : OrderedRaycasters()) {
        RaycastResult hit = r->RaycastFirst(point);
        if (hit.isValid()) return hit;
    }
    return {};
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    // While fingers are down, the left button's id asks about all fingers, whose ids are 0 or
    // more. If none is over an object, the mouse pointer's own state decides.
    if (pointerId == PointerEventData::kMouseLeft && Input::touchCount() > 0) {
        for (auto& [id, p] : pointers_)
            if (id >= 0 && p->pointerEnter) return true;
    }
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second->pointerEnter.IsAlive();
}

std::shared_ptr<PointerEventData> EventSystem::GetPointerData(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : it->second;
}

PointerEventData& EventSystem::Pointer(int id, bool& created) {
    auto& slot = pointers_[id];
    // operator[] leaves a null pointer for an unknown id, which tells a new pointer from a tracked
    // one.
    created = !slot;
    if (!slot) {
        slot = std::make_shared<PointerEventData>();
        slot->pointerId = id;
    }
    return *slot;
}

// Brings the hovered objects in line with what is now under the pointer. Objects shared by the old
// and new parent chains get no event: moving from one button to another in the same panel exits
// the first and enters the second, while the panel stays hovered.
void EventSystem::HandleEnterExit(PointerEventData& p, SceneObject* newEnter) {
    if (!newEnter || !p.pointerEnter) {
        // Deepest first: the object it was over, its parents, then anything else it was over.
        std::vector<Ref<SceneObject>> order;
        for (SceneObject* t = p.pointerEnter.Get(); t; t = t->parent().Get())
            if (std::find(p.hovered.begin(), p.hovered.end(), Ref<SceneObject>(t)) != p.hovered.end()) order.emplace_back(t);
        for (auto& h : p.hovered)
            if (std::find(order.begin(), order.end(), h) == order.end()) order.push_back(h);
        // The list is emptied before the handlers run; order holds its own references for the
        // loop.
        p.hovered.clear();
        for (auto& h : order) Execute<IPointerExitHandler>(h.Get(), p, &IPointerExitHandler::OnPointerExit);
        if (!newEnter) {
            p.pointerEnter = nullptr;
            return;
        }
    }
    if (p.pointerEnter.Get() == newEnter) return;
    SceneObject* common = CommonRoot(p.pointerEnter.Get(), newEnter);
    for (SceneObject* t = p.pointerEnter.Get(); t && t != common; t = t->parent().Get()) {
        Execute<IPointerExitHandler>(t, p, &IPointerExitHandler::OnPointerExit);
        std::erase(p.hovered, Ref<SceneObject>(t));
    }
    // Set between the two loops, so exit handlers still find the old object here and enter
    // handlers find the new one.
    p.pointerEnter = Ref<SceneObject>(newEnter);
    for (SceneObject* t = newEnter; t && t != common; t = t->parent().Get()) {
        Execute<IPointerEnterHandler>(t, p, &IPointerEnterHandler::OnPointerEnter);
        p.hovered.emplace_back(t);
    }
}

// Handles one pointer's input in a fixed order: new position and hit, then press, then release.
// Hover and drag at the end are reached only without a release. Press and release may both be true
// in one call, in which case the down, up and click events can follow each other at once.
void EventSystem::ProcessPointer(int pointerId, Vector2 position, bool pressed, bool released,
                                 PointerEventData::InputButton button, bool isTouch, bool tracksHover) {
    bool created = false;
    PointerEventData& p = Pointer(pointerId, created);
    // Keeps the data alive to the end of the call, even if a handler disables the system, which
    // clears pointers_, or the entry of a lifted finger is erased below.
    std::shared_ptr<PointerEventData> keep = p.shared_from_this();
    p.Reset();
    p.button = button;
    // Must come before position is overwritten, since it needs the previous one. A new or just
    // pressed pointer has no meaningful previous position, so its delta is zero.
    p.delta = created || pressed ? Vector2::zero() : position - p.position;
    p.position = position;
    p.scrollDelta = Vector2::zero();
    p.pointerCurrentRaycast = RaycastFirst(position);
    SceneObject* current = p.pointerCurrentRaycast.gameObject.Get();

    if (pressed) {
        p.eligibleForClick = true;
        p.delta = Vector2::zero();
        p.dragging = false;
        p.useDragThreshold = true;
        p.pressPosition = position;
        p.pointerPressRaycast = p.pointerCurrentRaycast;
        if (tracksHover && p.pointerEnter.Get() != current) HandleEnterExit(p, current);

        SceneObject* newPressed = ExecuteHierarchy<IPointerDownHandler>(current, p, &IPointerDownHandler::OnPointerDown);
        // An object that handles only clicks still becomes the pressed object, otherwise the
        // release would have nothing to match for its click.
        if (!newPressed) newPressed = GetEventHandler<IPointerClickHandler>(current);
        float now = Time::unscaledTime();
        if (newPressed && newPressed == p.lastPress.Get()) {
            // Counts presses on the same object that follow each other within 0.3 seconds: presses
            // at 1.0, 1.2 and 1.6 give the counts 1, 2 and 1.
            p.clickCount = now - p.clickTime < kClickInterval ? p.clickCount + 1 : 1;
        } else {
            p.clickCount = 1;
        }
        p.clickTime = now;
        p.pointerPress = Ref<SceneObject>(newPressed);
        p.rawPointerPress = Ref<SceneObject>(current);
        // The drag handler is searched separately from the pressed object and may be one of its
        // parents, such as a scrolling list around a button.
        p.pointerDrag = Ref<SceneObject>(GetEventHandler<IDragHandler>(current));
        if (p.pointerDrag)
            Execute<IInitializePotentialDragHandler>(p.pointerDrag.Get(), p, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
    }

    if (released) {
        Execute<IPointerUpHandler>(p.pointerPress.Get(), p, &IPointerUpHandler::OnPointerUp);
        SceneObject* upHandler = GetEventHandler<IPointerClickHandler>(current);
        // The click goes out only if the search up from the object now under the pointer ends at
        // the pressed object. Pressing a button's label and releasing on its background therefore
        // still clicks the button.
        if (p.pointerPress && p.pointerPress.Get() == upHandler && p.eligibleForClick) {
            p.pointerClick = p.pointerPress;
            Execute<IPointerClickHandler>(p.pointerPress.Get(), p, &IPointerClickHandler::OnPointerClick);
        } else if (p.pointerDrag && p.dragging) {
            ExecuteHierarchy<IDropHandler>(current, p, &IDropHandler::OnDrop);
        }
        p.eligibleForClick = false;
        // Remembered for the click count of the next press. A press cancelled by a drag has no
        // pressed object left and leaves the earlier value alone.
        if (p.pointerPress) p.lastPress = p.pointerPress;
        p.pointerPress = nullptr;
        p.rawPointerPress = nullptr;
        if (p.pointerDrag && p.dragging) Execute<IEndDragHandler>(p.pointerDrag.Get(), p, &IEndDragHandler::OnEndDrag);
        p.dragging = false;
        p.pointerDrag = nullptr;
        if (isTouch) {
            // A lifted finger is over nothing.
            HandleEnterExit(p, nullptr);
            pointers_.erase(pointerId);
            return;
        }
        if (tracksHover && current != p.pointerEnter.Get()) HandleEnterExit(p, current);
        return;
    }

    if (tracksHover) HandleEnterExit(p, current);

    // Drag.
    if (!p.pointerDrag || !p.IsPointerMoving()) return;
    if (!p.dragging && ShouldStartDrag(p.pressPosition, p.position, static_cast<float>(dragThreshold_), p.useDragThreshold)) {
        Execute<IBeginDragHandler>(p.pointerDrag.Get(), p, &IBeginDragHandler::OnBeginDrag);
        // Set after the call, so dragging is still false inside OnBeginDrag. The first drag event
        // follows in the same call.
        p.dragging = true;
    }
    if (p.dragging) {
        // When another object takes the drag, the pressed one gets its up event now and is
        // forgotten, so the later release sends it neither a second up nor a click.
        if (p.pointerPress.Get() != p.pointerDrag.Get()) {
            Execute<IPointerUpHandler>(p.pointerPress.Get(), p, &IPointerUpHandler::OnPointerUp);
            p.eligibleForClick = false;
            p.pointerPress = nullptr;
            p.rawPointerPress = nullptr;
        }
        Execute<IDragHandler>(p.pointerDrag.Get(), p, &IDragHandler::OnDrag);
    }
}

// Ends a pointer without a click: up, then end drag if one was running, then exits. The map entry
// stays, and the caller removes it.
void EventSystem::ReleasePointer(int id) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    std::shared_ptr<PointerEventData> keep = it->second;
    PointerEventData& p = *keep;
    if (p.pointerPress) Execute<IPointerUpHandler>(p.pointerPress.Get(), p, &IPointerUpHandler::OnPointerUp);
    if (p.pointerDrag && p.dragging) Execute<IEndDragHandler>(p.pointerDrag.Get(), p, &IEndDragHandler::OnEndDrag);
    p.pointerPress = nullptr;
    p.pointerDrag = nullptr;
    p.dragging = false;
    p.eligibleForClick = false;
    HandleEnterExit(p, nullptr);
}

// The sign of the id selects the kind of pointer: 0 and above are fingers, negative ids are mouse
// buttons. Of the mouse buttons only the left one tracks hover, so enter and exit are not sent
// once per button.
void EventSystem::PointerDown(int pointerId, Vector2 position, PointerEventData::InputButton button) {
    bool touch = pointerId >= 0;
    ProcessPointer(pointerId, position, true, false, button, touch, touch || pointerId == PointerEventData::kMouseLeft);
}

void EventSystem::PointerMove(int pointerId, Vector2 position) {
    // A move carries no button, so the one stored at the press is passed on; an untracked pointer
    // counts as left.
    auto existing = GetPointerData(pointerId);
    bool touch = pointerId >= 0;
    ProcessPointer(pointerId, position, false, false, existing ? existing->button : PointerEventData::InputButton::Left, touch,
                   touch || pointerId == PointerEventData::kMouseLeft);
}

void EventSystem::PointerUp(int pointerId, Vector2 position) {
    auto existing = GetPointerData(pointerId);
    bool touch = pointerId >= 0;
    ProcessPointer(pointerId, position, false, true, existing ? existing->button : PointerEventData::InputButton::Left, touch,
                   touch || pointerId == PointerEventData::kMouseLeft);
}

void EventSystem::ProcessInput() {
    // A handler that calls back into ProcessInput returns here instead of dispatching the same
    // input twice.
    if (processing_) return;
    processing_ = true;
    // The destructor clears the flag on every way out, including the early returns and an
    // exception.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{processing_};
    const auto& touches = Input::touches();
    if (!touches.empty()) {
        // A copy: handlers may inject input (applied next frame) but not change this frame's.
        std::vector<Touch> now = touches;
        for (const Touch& t : now) {
            bool pressed = t.phase == TouchPhase::Began;
            bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            ProcessPointer(t.fingerId, t.position, pressed, released, PointerEventData::InputButton::Left, true, true);
        }
        return;
    }
    if (!Input::mousePresent()) return;
    Vector2 pos = Input::RawMousePosition();
    static constexpr PointerEventData::InputButton buttons[3] = {
        PointerEventData::InputButton::Left, PointerEventData::InputButton::Right, PointerEventData::InputButton::Middle};
    for (int b = 0; b < 3; ++b) {
        // Buttons 0, 1 and 2 become the ids -1, -2 and -3, which cannot collide with finger ids.
        int id = -1 - b;
        bool pressed = Input::RawMouseButtonDown(b), released = Input::RawMouseButtonUp(b);
        // The right and middle buttons are tracked only while they are down.
        if (b > 0 && !pressed && !released && !Input::RawMouseButton(b)) continue;
        ProcessPointer(id, pos, pressed, released, buttons[b], false, b == 0);
    }
    // Runs after the button loop because it uses the hit that the left pointer has just found at
    // this frame's position.
    Vector2 scroll = Input::mouseScrollDelta();
    if (scroll != Vector2::zero()) {
        auto p = GetPointerData(PointerEventData::kMouseLeft);
        if (p) {
            p->scrollDelta = scroll;
            ExecuteHierarchy<IScrollHandler>(p->pointerCurrentRaycast.gameObject.Get(), *p, &IScrollHandler::OnScroll);
        }
    }
}

}  // namespace engine
