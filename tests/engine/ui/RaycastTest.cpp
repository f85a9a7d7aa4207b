// Raycasts: topmost raycast target first, by sibling order and canvas sorting order; non
// targets, inactive objects and groups that let rays through are skipped.
#include "UIFixture.h"

namespace {

using namespace uitest;

// Places images on canvases and asks which object a screen point hits first, by name, with an
// empty string for no hit. The tests move, scale, reorder or disable objects between queries, so
// they also check that a raycast sees the current layout. Where the first hit alone would not
// prove enough, they ask for the whole list, which is ordered from the topmost down.
std::string HitName(Vector2 p) {
    auto hit = EventSystem::RaycastFirst(p);
    return hit.isValid() ? hit.gameObject->name() : "";
}

TEST_F(UITest, LaterSiblingsAreHitFirst) {
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    MakeImage("A", root, {200, 200});
    MakeImage("B", root, {100, 100});
    EXPECT_EQ(HitName(Center()), "B");
    // 80 units from the middle is outside B, which reaches 50, but inside A, which reaches 100.
    EXPECT_EQ(HitName(Center({80, 0})), "A");
    EXPECT_EQ(HitName(Center({300, 0})), "");
    // Child 0 is A, so it moves in front of B.
    root->GetChild(0)->transform().SetAsLastSibling();
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(HitName(Center()), "A");
}

TEST_F(UITest, ATargetMovedWithinAFrameIsHitWhereItNowIs) {
    // A script moves things and raycasts (or dispatches a pointer) in the same frame.
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    auto a = MakeImage("A", root, {100, 100});
    auto b = MakeImage("B", root, {100, 100}, {-300, 0});
    auto child = MakeImage("Child", Ref<SceneObject>(&a->gameObject()), {40, 40});
    EXPECT_EQ(HitName(Center()), "Child");
    // No frame runs and no canvas update is forced from here on; each raycast has to pick up the
    // change before it by itself.
    a->gameObject().rectTransform()->SetAnchoredPosition({300, 0});
    EXPECT_EQ(HitName(Center()), "") << "moved away";
    EXPECT_EQ(HitName(Center({300, 0})), "Child");
    // 45 units from A's middle is inside A's half width of 50 but beyond the child's 20.
    EXPECT_EQ(HitName(Center({345, 0})), "A");
    a->gameObject().transform().SetLocalScale({2, 2, 1});
    // The child's half width of 20 becomes 40 through its parent's scale, so a point 30 away now
    // hits it.
    EXPECT_EQ(HitName(Center({330, 0})), "Child") << "scaled with its parent";
    a->gameObject().rectTransform()->SetAnchoredPosition({-300, 0});
    EXPECT_EQ(HitName(Center({-300, 0})), "B") << "moved under B, the later sibling";
    b->gameObject().rectTransform()->SetSizeDelta({10, 10});
    // B now reaches just 5 units from its middle, so a point 20 away falls through to the scaled
    // child.
    EXPECT_EQ(HitName(Center({-300 + 20, 0})), "Child") << "B shrank";
    a->gameObject().transform().SetAsLastSibling();
    EXPECT_EQ(HitName(Center({-300, 0})), "Child") << "brought in front of B";
}

// Every object that should be skipped covers the same area as Bottom and comes later, so one that
// was wrongly counted would be hit instead of it.
TEST_F(UITest, RaycastsSkipWhatIsNotATarget) {
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    MakeImage("Bottom", root, {200, 200});
    auto noTarget = MakeImage("NoTarget", root, {200, 200});
    noTarget->SetRaycastTarget(false);
    auto disabled = MakeImage("Disabled", root, {200, 200});
    disabled->SetEnabled(false);
    auto inactive = MakeImage("Inactive", root, {200, 200});
    inactive->gameObject().SetActive(false);
    auto passPanel = MakeRect("Pass", root, {200, 200});
    passPanel->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
    MakeImage("InPass", passPanel, {200, 200});
    MakeRect("NoGraphic", root, {200, 200});
    EXPECT_EQ(HitName(Center()), "Bottom");

    std::vector<RaycastResult> all;
    EventSystem::RaycastAllAt(Center(), all);
    // A single result shows that the others are left out altogether, not merely sorted behind.
    ASSERT_EQ(all.size(), 1u);
}

TEST_F(UITest, HigherSortingOrderCanvasIsHitFirstWhateverTheHierarchy) {
    // Top is created first, so hierarchy order alone would put Under in front; the sorting order
    // has to decide.
    auto top = MakeCanvas("Top", 10);
    auto under = MakeCanvas("Under", 0);
    MakeImage("TopImage", Ref<SceneObject>(&top->gameObject()), {100, 100});
    MakeImage("UnderImage", Ref<SceneObject>(&under->gameObject()), {100, 100});
    EXPECT_EQ(HitName(Center()), "TopImage");
    top->SetSortingOrder(-1);
    EXPECT_EQ(HitName(Center()), "UnderImage");
    std::vector<RaycastResult> all;
    EventSystem::RaycastAllAt(Center(), all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].gameObject->name(), "UnderImage");
    EXPECT_EQ(all[1].gameObject->name(), "TopImage");
}

TEST_F(UITest, NestedCanvasWithOverrideSortingSortsOnItsOwn) {
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    auto popup = MakeRect("Popup", root, {100, 100});
    auto nested = popup->AddComponent<Canvas>();
    // The nested canvas gets a raycaster of its own for its graphics.
    popup->AddComponent<GraphicRaycaster>();
    MakeImage("InPopup", popup, {100, 100});
    MakeImage("After", root, {100, 100});
    // Inline: drawn where it stands in the hierarchy, under "After".
    EXPECT_EQ(HitName(Center()), "After");
    nested->SetOverrideSorting(true);
    nested->SetSortingOrder(1);
    EXPECT_EQ(HitName(Center()), "InPopup");
    // With its own sorting the nested canvas also keeps its own draw list: "After" stays in the
    // outer one and "InPopup" moves to the inner one.
    EXPECT_EQ(canvas->drawList().items.size(), 1u);
    EXPECT_EQ(nested->drawList().items.size(), 1u);
}

TEST_F(UITest, RotatedAndScaledRectanglesAreHitInsideTheirShape) {
    auto canvas = MakeCanvas();
    auto img = MakeImage("Diamond", Ref<SceneObject>(&canvas->gameObject()), {100, 100});
    img->transform().SetLocalRotation(45.0f);
    EXPECT_EQ(HitName(Center({0, 69})), "Diamond");  // the corner reaches 70.7 up
    // The point lies within the unrotated square, but 45 + 45 = 90 is past the diamond's edge,
    // where the two distances add up to 70.7.
    EXPECT_EQ(HitName(Center({45, 45})), "");        // outside the rotated edge
    img->transform().SetLocalRotation(0.0f);
    img->transform().SetLocalScale({2, 1, 1});
    Canvas::ForceUpdateCanvases();
    // Doubled in width, the image reaches 100 units to the side instead of 50.
    EXPECT_EQ(HitName(Center({95, 0})), "Diamond");
}

}  // namespace
