/*
 * Gives each UI test a small world of its own: the global clock, screen and input are reset before
 * and after, the screen is fixed at 1920 x 1080, and objects live in the fixture's scene. A test
 * makes a canvas, hangs rectangles or images below it and sends pointers through an event system
 * at points counted from the screen centre. The recorder components append "name:event" strings to
 * a vector given by pointer, so recorders that share one vector show the order of events across
 * objects.
 */
#pragma once
// A scene with a screen of a known size, a clean input state and helpers to build canvases,
// images and recording handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"

namespace uitest {

using namespace engine;

// Records every pointer event it receives, as "name:event".
class Recorder : public Component,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler {
public:
    // The vector is not owned and is used without a null check, so it must outlive the component.
    explicit Recorder(std::vector<std::string>* log) : log_(log) {}
    void OnPointerEnter(PointerEventData&) override { Add("enter"); }
    void OnPointerExit(PointerEventData&) override { Add("exit"); }
    void OnPointerDown(PointerEventData& e) override { Add("down"); lastPointer = e.pointerId; }
    void OnPointerUp(PointerEventData&) override { Add("up"); }
    void OnPointerClick(PointerEventData& e) override { Add("click"); lastPointer = e.pointerId; }
    // Set by down and click only. It starts at 0, which is also a usual pointer id, so test with
    // another id to see that it was set.
    int lastPointer = 0;

protected:
    void Add(const std::string& what) { log_->push_back(name() + ":" + what); }
    std::vector<std::string>* log_;
};

class DragRecorder : public Component,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
public:
    explicit DragRecorder(std::vector<std::string>* log) : log_(log) {}
    void OnInitializePotentialDrag(PointerEventData&) override { log_->push_back(name() + ":init"); }
    void OnBeginDrag(PointerEventData& e) override {
        log_->push_back(name() + ":begin");
        // Holds the position of the latest drag only, while deltas keeps growing over several
        // drags because nothing here clears it.
        beginPosition = e.position;
    }
    void OnDrag(PointerEventData& e) override {
        log_->push_back(name() + ":drag");
        deltas.push_back(e.delta);
    }
    void OnEndDrag(PointerEventData&) override { log_->push_back(name() + ":end"); }
    Vector2 beginPosition;
    std::vector<Vector2> deltas;

private:
    std::vector<std::string>* log_;
};

class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Screen::Reset();
        Screen::SetResolution(1920, 1080);
        Input::Reset();
        Canvas::ForceUpdateCanvases();
    }
    void TearDown() override {
        // The scene is cleared while the log still exists. Members are destroyed in reverse order,
        // so without this the log would go before the scene and the recorders in it would be left
        // with a dangling pointer.
        scene.Clear();
        Input::Reset();
        Screen::Reset();
        Time::Reset();
    }

    // An overlay canvas with a raycaster covering the screen at scale 1.
    Ref<Canvas> MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        // No scaler is added, so one unit is one pixel until a test adds a CanvasScaler.
        auto o = scene.CreateUIObject(name);
        auto c = o->AddComponent<Canvas>();
        c->SetSortingOrder(sortingOrder);
        o->AddComponent<GraphicRaycaster>();
        return c;
    }
    // A UI object under parent with a rectangle of size at position (anchors and pivot in the
    // middle of the parent).
    Ref<SceneObject> MakeRect(const std::string& name, const Ref<SceneObject>& parent, Vector2 size, Vector2 position = {}) {
        auto o = scene.CreateUIObject(name, parent);
        o->rectTransform()->SetSizeDelta(size);
        o->rectTransform()->SetAnchoredPosition(position);
        return o;
    }
    Ref<Image> MakeImage(const std::string& name, const Ref<SceneObject>& parent, Vector2 size, Vector2 position = {}) {
        return MakeRect(name, parent, size, position)->AddComponent<Image>();
    }
    Ref<EventSystem> MakeEventSystem() {
        auto o = scene.CreateObject("EventSystem");
        return o->AddComponent<EventSystem>();
    }
    // Screen point of a position relative to the screen's centre.
    static Vector2 Center(Vector2 offset = {}) { return Vector2{960.0f, 540.0f} + offset; }

    Scene scene;
    std::vector<std::string> log;
};

}  // namespace uitest
