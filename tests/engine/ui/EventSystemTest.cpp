// Pointer events: enter and exit, down, up, click on the same object, drag threshold and
// deltas, several pointers, and input injected through the frame loop.
#include "UIFixture.h"
#include "engine/loop/Player.h"
#include "engine/ui/Camera.h"

namespace {

using namespace uitest;

// Checks which pointer events reach which objects and in what order. The fixture puts two separate
// images on one canvas and gives both a recorder that appends to a shared log, so a test can
// compare the whole sequence across objects. Most tests call the event system directly with a
// pointer id and a screen point; two inject input and let a player run frames, which covers the
// path from the input queue to the handlers. Ids such as 0 and 1 act as fingers, which leave an
// object when lifted, while the left mouse pointer keeps hovering after release.
class Events : public UITest {
protected:
    // The base set-up runs before any object is made. A and B are 100 wide with centres 400 apart,
    // so a pointer at -200 or 200 hits exactly one of them and the points between stay free for
    // objects that a test adds.
    void SetUp() override {
        UITest::SetUp();
        canvas = MakeCanvas();
        root = Ref<SceneObject>(&canvas->gameObject());
        es = MakeEventSystem();
        a = MakeImage("A", root, {100, 100}, {-200, 0});
        b = MakeImage("B", root, {100, 100}, {200, 0});
        a->gameObject().AddComponent<Recorder>(&log);
        b->gameObject().AddComponent<Recorder>(&log);
    }
    Ref<Canvas> canvas;
    Ref<SceneObject> root;
    Ref<EventSystem> es;
    Ref<Image> a, b;
};

// The finger was not over anything before, so the press itself produces the enter first. Lifting
// it ends the hover too, which is why exit closes the sequence.
TEST_F(Events, TapOnOneObjectGivesEnterDownUpClickExit) {
    es->PointerDown(0, Center({-200, 0}));
    es->PointerUp(0, Center({-200, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down", "A:up", "A:click", "A:exit"}));
}

// The up goes to A, where the press began, even though the finger is now over B. B gets enter and
// exit but no up, and neither object gets a click.
TEST_F(Events, ClickNeedsDownAndUpOnTheSameObject) {
    es->PointerDown(0, Center({-200, 0}));
    es->PointerMove(0, Center({200, 0}));
    es->PointerUp(0, Center({200, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down", "A:exit", "B:enter", "A:up", "B:exit"}));
}

TEST_F(Events, AHitOnAChildGoesToTheHandlerAbove) {
    auto button = MakeImage("Button", root, {300, 100}, {0, 300});
    int clicks = 0;
    auto btn = button->gameObject().AddComponent<Button>();
    btn->onClick().AddListener(Delegate<void()>([&] { ++clicks; }));
    auto label = MakeRect("Label", Ref<SceneObject>(&button->gameObject()), {200, 50})->AddComponent<Text>();
    label->SetText("确定");
    es->PointerDown(0, Center({0, 300}));
    // Pointer data is fetched while the finger is down, because the event system drops a finger's
    // entry on release. It keeps two objects apart: the label that was hit, and the button above
    // it that took the press.
    auto data = es->GetPointerData(0);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->pointerCurrentRaycast.gameObject.Get(), &label->gameObject());
    EXPECT_EQ(data->pointerPress.Get(), &button->gameObject());
    es->PointerUp(0, Center({0, 300}));
    EXPECT_EQ(clicks, 1);
}

// P has no graphic and cannot be hit itself, but it counts as entered while the pointer is over
// one of its children. Going from C1 to C2 therefore leaves P alone, and P exits only when the
// pointer reaches x = 600, where nothing is hit. On the way in and on the way out the child is
// told before the parent.
TEST_F(Events, MouseHoverMovesBetweenSiblingsButNotTheirParent) {
    auto parent = MakeRect("P", root, {800, 200});
    parent->AddComponent<Recorder>(&log);
    auto c1 = MakeImage("C1", parent, {100, 100}, {-100, 0});
    auto c2 = MakeImage("C2", parent, {100, 100}, {100, 0});
    c1->gameObject().AddComponent<Recorder>(&log);
    c2->gameObject().AddComponent<Recorder>(&log);
    es->PointerMove(PointerEventData::kMouseLeft, Center({-100, 0}));
    es->PointerMove(PointerEventData::kMouseLeft, Center({100, 0}));
    es->PointerMove(PointerEventData::kMouseLeft, Center({600, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"C1:enter", "P:enter", "C1:exit", "C2:enter", "C2:exit", "P:exit"}));
}

TEST_F(Events, DragBeginsPastTheThresholdWithDeltasSinceTheLastEvent) {
    auto handle = MakeImage("Handle", root, {100, 100}, {0, -300});
    auto drag = handle->gameObject().AddComponent<DragRecorder>(&log);
    es->SetPixelDragThreshold(10);
    Vector2 p = Center({0, -300});
    es->PointerDown(0, p);
    es->PointerMove(0, p + Vector2{6, 0});  // 6 px: below the threshold
    EXPECT_EQ(log, (std::vector<std::string>{"Handle:init"}));
    // The distance is measured from the press: the square root of 6 x 6 + 8 x 8 is exactly 10, so
    // reaching the threshold is enough. This one move yields both begin and the first drag.
    es->PointerMove(0, p + Vector2{6, 8});  // 10 px from the press
    es->PointerMove(0, p + Vector2{20, 8});
    es->PointerUp(0, p + Vector2{20, 8});
    EXPECT_EQ(log, (std::vector<std::string>{"Handle:init", "Handle:begin", "Handle:drag", "Handle:drag", "Handle:end"}));
    ASSERT_EQ(drag->deltas.size(), 2u);
    // Deltas count from the previous pointer event and not from the press: (6, 8) - (6, 0) = (0,
    // 8), then (20, 8) - (6, 8) = (14, 0). The 6 pixels moved below the threshold are not handed
    // to the drag handler.
    EXPECT_EQ(drag->deltas[0], (Vector2{0, 8}));
    EXPECT_EQ(drag->deltas[1], (Vector2{14, 0}));
}

// Item has no drag handler, so the list above it takes the drag. The finger moves 40 pixels and is
// still within Item's 50 pixel half height when lifted, so a click would be due if the press were
// still alive. The up sent to Item between the list's begin and first drag is what ends that press
// early.
TEST_F(Events, DraggingAParentCancelsTheChildsPress) {
    auto list = MakeImage("List", root, {400, 400}, {0, 0});
    list->gameObject().AddComponent<DragRecorder>(&log);
    auto item = MakeImage("Item", Ref<SceneObject>(&list->gameObject()), {100, 100});
    item->gameObject().AddComponent<Recorder>(&log);
    es->PointerDown(3, Center());
    es->PointerMove(3, Center({0, 40}));
    es->PointerUp(3, Center({0, 40}));
    EXPECT_EQ(log, (std::vector<std::string>{"Item:enter", "Item:down", "List:init", "List:begin", "Item:up", "List:drag",
                                             "List:end", "Item:exit"}));
}

TEST_F(Events, SeveralFingersPressAndClickTheirOwnObjects) {
    es->PointerDown(0, Center({-200, 0}));
    es->PointerDown(1, Center({200, 0}));
    // Each finger has its own pointer data, so the second press does not replace the first. The
    // releases come in reverse order to show that they are matched by id.
    EXPECT_EQ(es->GetPointerData(0)->pointerPress.Get(), &a->gameObject());
    EXPECT_EQ(es->GetPointerData(1)->pointerPress.Get(), &b->gameObject());
    es->PointerUp(1, Center({200, 0}));
    es->PointerUp(0, Center({-200, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down", "B:enter", "B:down", "B:up", "B:click", "B:exit", "A:up",
                                             "A:click", "A:exit"}));
    EXPECT_EQ(b->gameObject().GetComponent<Recorder>()->lastPointer, 1);
    EXPECT_EQ(a->gameObject().GetComponent<Recorder>()->lastPointer, 0);
    EXPECT_FALSE(es->GetPointerData(0));
}

TEST_F(Events, ButtonTintsByStateAndIgnoresClicksWhenNotInteractable) {
    auto btn = a->gameObject().AddComponent<Button>();
    ColorBlock cb;
    // With no fade the tint is final as soon as the state changes, so it can be read without
    // running frames.
    cb.fadeDuration = 0;
    cb.pressedColor = {0.5f, 0.5f, 0.5f, 1};
    cb.highlightedColor = {0.9f, 0.9f, 0.9f, 1};
    btn->SetColors(cb);
    int clicks = 0;
    btn->onClick().AddListener(Delegate<void()>([&] { ++clicks; }));
    es->PointerMove(PointerEventData::kMouseLeft, Center({-200, 0}));
    EXPECT_FLOAT_EQ(a->tintColor().r, 0.9f);
    es->PointerDown(PointerEventData::kMouseLeft, Center({-200, 0}));
    EXPECT_FLOAT_EQ(a->tintColor().r, 0.5f);
    es->PointerUp(PointerEventData::kMouseLeft, Center({-200, 0}));
    EXPECT_EQ(clicks, 1);
    // The mouse is still over the button after the release, so the tint returns to the highlighted
    // colour and not to the normal one.
    EXPECT_FLOAT_EQ(a->tintColor().r, 0.9f);

    // The disabled colour shows at once, without waiting for a pointer event.
    btn->SetInteractable(false);
    EXPECT_FLOAT_EQ(a->tintColor().a, cb.disabledColor.a);
    es->PointerDown(PointerEventData::kMouseLeft, Center({-200, 0}));
    es->PointerUp(PointerEventData::kMouseLeft, Center({-200, 0}));
    EXPECT_EQ(clicks, 1);
    // A canvas group that is not interactable disables it as well.
    btn->SetInteractable(true);
    // The group sits on the canvas root, above the button. Its setting wins over the button's own,
    // which was just switched back on, so the click count stays at 1.
    root->AddComponent<CanvasGroup>()->SetInteractable(false);
    es->PointerDown(PointerEventData::kMouseLeft, Center({-200, 0}));
    es->PointerUp(PointerEventData::kMouseLeft, Center({-200, 0}));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Events, InjectedTapAndDragRunThroughTheFrameLoop) {
    // The simulated clock advances 1/30 second per frame, so timing does not depend on how fast
    // the test runs.
    Time::UseSimulatedClock(1.0 / 30);
    Player player(scene);
    auto handle = MakeImage("Handle", root, {100, 100}, {0, -300});
    auto drag = handle->gameObject().AddComponent<DragRecorder>(&log);
    // A tap is queued as a press and a release. The first frame delivers the press and the second
    // the release, so handlers can see the pressed state in between.
    Input::Tap(Center({-200, 0}), 0);
    player.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down"}));
    player.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down", "A:up", "A:click", "A:exit"}));
    log.clear();

    // The 100 pixels are covered in 4 moves of 25. Press, moves and release come through one per
    // frame, which takes 6 frames and leaves the queue empty.
    Input::Drag(Center({0, -300}), Center({0, -200}), 4, 2);
    player.RunFrames(6);
    EXPECT_EQ(log.front(), "Handle:init");
    EXPECT_EQ(log.back(), "Handle:end");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Handle:drag"), 4);
    float total = 0;
    for (auto d : drag->deltas) total += d.y;
    EXPECT_FLOAT_EQ(total, 100.0f);  // the move that crossed the threshold is the first drag
    EXPECT_EQ(Input::pendingEvents(), 0u);
}

TEST_F(Events, MouseButtonsDriveTheLeftPointerAndHover) {
    Time::UseSimulatedClock(1.0 / 30);
    Player player(scene);
    Input::InjectMouseMove(Center({200, 0}));
    player.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"B:enter"}));
    // Press and release are injected together but arrive in separate frames, hence the two frames
    // below. No exit follows, because the mouse stays over B after its button is released.
    Input::InjectMouseButton(0, true);
    Input::InjectMouseButton(0, false);
    player.RunFrames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"B:enter", "B:down", "B:up", "B:click"}));
    EXPECT_TRUE(es->IsPointerOverGameObject());
}

}  // namespace

namespace {

using namespace uitest;

TEST_F(UITest, ClicksReachACameraCanvasAtTheScreenPointsItCovers) {
    auto camObject = scene.CreateObject("UICamera");
    camObject->transform().SetPosition({-1000, -1000, -1000});
    auto cam = camObject->AddComponent<Camera>();
    cam->SetOrthographic(true);
    auto canvas = MakeCanvas();
    canvas->SetRenderMode(Canvas::RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam.Get());
    auto scaler = canvas->gameObject().AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1280, 720});
    auto img = MakeImage("Corner", Ref<SceneObject>(&canvas->gameObject()), {100, 100});
    img->rectTransform()->SetAnchorMin({1, 1});
    img->rectTransform()->SetAnchorMax({1, 1});
    img->rectTransform()->SetPivot({1, 1});
    img->gameObject().AddComponent<Recorder>(&log);
    auto es = MakeEventSystem();
    // 100 units at 1.5 pixels each from the upper-right corner of the screen.
    es->PointerDown(0, {1920 - 149, 1080 - 149});
    es->PointerUp(0, {1920 - 149, 1080 - 149});
    es->PointerDown(1, {1920 - 151, 1080 - 100});
    es->PointerUp(1, {1920 - 151, 1080 - 100});
    EXPECT_EQ(log, (std::vector<std::string>{"Corner:enter", "Corner:down", "Corner:up", "Corner:click", "Corner:exit"}));
}

TEST_F(UITest, DisablingTheEventSystemEndsPressesAndDragsWithoutAClick) {
    auto canvas = MakeCanvas();
    auto img = MakeImage("Knob", Ref<SceneObject>(&canvas->gameObject()), {100, 100});
    img->gameObject().AddComponent<Recorder>(&log);
    img->gameObject().AddComponent<DragRecorder>(&log);
    auto es = MakeEventSystem();
    es->PointerDown(0, Center());
    es->PointerMove(0, Center({0, 30}));
    // Disabling has to finish what the pointer had started: up for the press, end for the drag,
    // exit for the hover, and then its data is dropped. No click is sent, though the pointer is
    // still over the knob. The move itself brought no early up, because here the pressed object
    // and the dragged one are the same.
    es->SetEnabled(false);
    EXPECT_EQ(log, (std::vector<std::string>{"Knob:enter", "Knob:down", "Knob:init", "Knob:begin", "Knob:drag", "Knob:up",
                                             "Knob:end", "Knob:exit"}));
    EXPECT_FALSE(es->GetPointerData(0));
}

TEST_F(UITest, AnObjectDestroyedByItsOwnHandlerEndsThePressQuietly) {
    auto canvas = MakeCanvas();
    auto img = MakeImage("Once", Ref<SceneObject>(&canvas->gameObject()), {100, 100});
    auto btn = img->gameObject().AddComponent<Button>();
    int clicks = 0;
    Ref<SceneObject> target(&img->gameObject());
    btn->onClick().AddListener(Delegate<void()>([&] {
        ++clicks;
        // The object goes away in the middle of the release, while the event system still has to
        // end the press and the hover. Those later steps have to cope with a target that no longer
        // exists.
        Scene::DestroyImmediate(target);
    }));
    auto es = MakeEventSystem();
    es->PointerDown(0, Center());
    es->PointerUp(0, Center());
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(target);
    // A second tap at the same point finds nothing to press, and the draw list has dropped the
    // destroyed image.
    es->PointerDown(0, Center());
    es->PointerUp(0, Center());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(canvas->drawList().items.size(), 0u);
}

}  // namespace
