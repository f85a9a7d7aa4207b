/*
 * Exercises the scene graph without running any frames: lookup by path, sibling order,
 * reparenting, transform math, rectangle layout and handles to destroyed objects. Each test builds
 * its own scene, creates objects through it and changes them through handles or their transforms.
 * It then reads back derived state such as paths, world positions and world rectangles. Tests
 * share no objects, but within a test the steps build on each other, so moving or adding a step
 * changes the indexes and poses expected later on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"

namespace {

using engine::Ref;
using engine::Scene;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// Collects child names in sibling order, so a single comparison checks both which children exist
// and how they are ordered.
std::vector<std::string> Names(const SceneObject& o) {
    std::vector<std::string> out;
    for (const auto& c : o.children()) out.push_back(c->name());
    return out;
}

TEST(SceneHierarchy, FindByPathAndSiblingOrder) {
    Scene scene;
    auto dialog = scene.CreateObject("Dialog");
    auto btn = scene.CreateObject("Btn_Confirm", dialog);
    auto text = scene.CreateObject("Text", btn);
    // Shares its name with the Text under Btn_Confirm. A lookup of "Text" from the dialog must
    // stop at this direct child and not descend to the nested one.
    auto other = scene.CreateObject("Text", dialog);
    other->SetActive(false);

    struct Case {
        const char* path;
        Ref<SceneObject> expected;
    };
    // Paths are relative to the object searched, and every segment must match. An empty path, a
    // doubled slash and a trailing slash each give an empty handle; none of them is skipped or
    // read as the object itself.
    for (const Case& c : std::vector<Case>{{"Btn_Confirm/Text", text},
                                           {"Btn_Confirm", btn},
                                           {"Text", other},  // inactive children are found
                                           {"Btn_Confirm/Missing", {}},
                                           {"", {}},
                                           {"Btn_Confirm//Text", {}},
                                           {"Btn_Confirm/", {}}}) {
        EXPECT_EQ(dialog->Find(c.path), c.expected) << c.path;
    }
    // Searching from the scene starts at the roots, so the path has to include the root's own
    // name. It is the same form that path() returns.
    EXPECT_EQ(scene.Find("Dialog/Btn_Confirm/Text"), text);
    EXPECT_EQ(text->path(), "Dialog/Btn_Confirm/Text");

    auto third = scene.CreateObject("Third", dialog);
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"Btn_Confirm", "Text", "Third"}));
    third->SetSiblingIndex(0);
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"Third", "Btn_Confirm", "Text"}));
    // With three children the highest index is 2, so 99 lands there and the order becomes
    // Btn_Confirm, Text, Third. Moving Btn_Confirm last then gives the order checked below.
    third->SetSiblingIndex(99);  // clamped
    EXPECT_EQ(third->GetSiblingIndex(), 2);
    btn->SetAsLastSibling();
    EXPECT_EQ(Names(*dialog), (std::vector<std::string>{"Text", "Third", "Btn_Confirm"}));
    // Reading a child is strict where setting an index is lenient: with three children, 3 and -1
    // both throw.
    EXPECT_THROW(dialog->GetChild(3), engine::IndexError);
    EXPECT_THROW(dialog->GetChild(-1), engine::IndexError);
}

TEST(SceneHierarchy, SetParentMovesActivationAndRefusesCycles) {
    Scene scene;
    auto a = scene.CreateObject("a");
    auto b = scene.CreateObject("b");
    auto c = scene.CreateObject("c", a);
    b->SetActive(false);
    // c keeps its own active flag, but its effective state comes from the new parent, and b is
    // inactive. Detaching it further down makes it active again without any call to SetActive.
    c->SetParent(b);
    EXPECT_FALSE(c->activeInHierarchy());
    EXPECT_EQ(a->childCount(), 0);
    EXPECT_EQ(c->parent(), b);
    c->SetParent(nullptr);
    EXPECT_TRUE(c->activeInHierarchy());
    EXPECT_EQ(scene.rootCount(), 3u);
    // A detached object joins the end of the root list. The roots are now a, b, c, so c has index
    // 2.
    EXPECT_EQ(c->GetSiblingIndex(), 2);
    // With a below c, putting c under a would close a loop, so that must throw, as must making c
    // its own parent.
    a->SetParent(c);
    EXPECT_THROW(c->SetParent(a), engine::InvalidOperationError);
    EXPECT_THROW(c->SetParent(c), engine::InvalidOperationError);
    Scene otherScene;
    auto foreign = otherScene.CreateObject("foreign");
    EXPECT_THROW(c->SetParent(foreign), engine::ArgumentError);
    EXPECT_THROW(scene.CreateObject("x", foreign), engine::ArgumentError);
}

TEST(SceneTransform, WorldPositionThroughParentsAndKeptOnReparent) {
    Scene scene;
    auto root = scene.CreateObject("root");
    auto child = scene.CreateObject("child", root);
    // The child's local point (1, 0, 0) is scaled by 2 to (2, 0, 0), turned 90 degrees to (0, 2,
    // 0), then shifted by (10, 0, 1), which gives (10, 2, 1).
    root->transform().SetLocalPosition({10, 0, 1});
    root->transform().SetLocalRotation(90);
    root->transform().SetLocalScale({2, 2, 1});
    child->transform().SetLocalPosition({1, 0, 0});
    Vector3 w = child->transform().position();
    EXPECT_NEAR(w.x, 10, 1e-4);
    EXPECT_NEAR(w.y, 2, 1e-4);
    EXPECT_NEAR(w.z, 1, 1e-4);
    EXPECT_NEAR(child->transform().rotation(), 90, 1e-3);

    // Keeping the world pose under a new parent.
    child->SetParent(nullptr);
    w = child->transform().position();
    EXPECT_NEAR(w.x, 10, 1e-4);
    EXPECT_NEAR(w.y, 2, 1e-4);
    // The pose is kept by folding the former parent's scale and rotation into the child's local
    // values, so they now read 2 and 90.
    EXPECT_NEAR(child->transform().localScale().x, 2, 1e-4);
    EXPECT_NEAR(child->transform().localRotation(), 90, 1e-3);

    // Not keeping it: the local values stay.
    child->transform().SetLocalPosition({1, 0, 0});
    child->SetParent(root, false);
    EXPECT_EQ(child->transform().localPosition(), (Vector3{1, 0, 0}));
    // Mapping the world position back through the root must return the local point, which shows
    // that the child now follows the root's transform again.
    Vector3 back = root->transform().InverseTransformPoint(child->transform().position());
    EXPECT_NEAR(back.x, 1, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);

    // This sets a world position on a child of a moved, turned and scaled root, so the local
    // position has to be worked out through the inverse of the parent's transform.
    child->transform().SetPosition({0, 0, 0});
    EXPECT_NEAR(child->transform().position().x, 0, 1e-4);
    EXPECT_NEAR(child->transform().position().y, 0, 1e-4);
}

TEST(SceneTransform, RectLayoutFromParentRect) {
    Scene scene;
    auto canvas = scene.CreateUIObject("Canvas");
    auto* cr = canvas->rectTransform();
    ASSERT_NE(cr, nullptr);
    EXPECT_EQ(scene.CreateObject("plain")->rectTransform(), nullptr);
    cr->SetSizeDelta({1280, 720});  // the canvas root: its size is what it is given
    // A rect is measured from its own pivot. With the pivot in the centre, the lower corner is at
    // minus half the size: -640 and -360.
    EXPECT_EQ(cr->rect(), (engine::Rect{-640, -360, 1280, 720}));
    EXPECT_EQ(cr->WorldRect(), (engine::Rect{-640, -360, 1280, 720}));

    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        engine::Rect world;
    };
    // Size is the anchor span times the parent size plus sizeDelta, and the pivot sits at the
    // anchor plus anchoredPosition. For "stretched", 1280 - 20 gives 1260, starting at -630. For
    // "right pivot", 640 - 5 puts the right edge at 635, so the left edge is 335.
    const std::vector<Case> cases = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {-50, -25, 100, 50}},
        {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0}, {-630, -350, 1260, 700}},
        {"bottom-left", {0, 0}, {0, 0}, {0, 0}, {200, 100}, {10, 20}, {-630, -340, 200, 100}},
        {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 80}, {0, 0}, {-640, 280, 1280, 80}},
        {"right pivot", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {300, 300}, {-5, 0}, {335, -150, 300, 300}},
    };
    for (const Case& c : cases) {
        auto o = scene.CreateUIObject(c.name, canvas);
        auto* r = o->rectTransform();
        r->SetAnchorMin(c.anchorMin);
        r->SetAnchorMax(c.anchorMax);
        r->SetPivot(c.pivot);
        r->SetSizeDelta(c.sizeDelta);
        r->SetAnchoredPosition(c.anchoredPosition);
        EXPECT_EQ(r->WorldRect(), c.world) << c.name;
    }

    // Nested, scaled and moved: the world rectangle follows.
    auto panel = scene.CreateUIObject("panel", canvas);
    auto* pr = panel->rectTransform();
    pr->SetSizeDelta({400, 200});
    pr->SetAnchoredPosition({100, 0});
    pr->SetLocalScale({0.5f, 0.5f, 1});
    auto inner = scene.CreateUIObject("inner", panel);
    auto* ir = inner->rectTransform();
    ir->SetAnchorMin({0, 0});
    ir->SetAnchorMax({1, 1});
    ir->SetSizeDelta({0, 0});
    // The local rect ignores scale and fills the panel's 400 by 200. In the world, the panel's
    // scale of 0.5 halves that to 200 by 100, centred on x = 100, so it starts at x = 0.
    EXPECT_EQ(ir->rect().size(), (Vector2{400, 200}));
    EXPECT_EQ(ir->WorldRect(), (engine::Rect{0, -50, 200, 100}));

    // Size with current anchors and offsets.
    ir->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, 300);
    EXPECT_FLOAT_EQ(ir->rect().width, 300);
    // The anchors still span the panel's 400 units, so a width of 300 is stored as 300 - 400 =
    // -100.
    EXPECT_FLOAT_EQ(ir->sizeDelta().x, -100);
    ir->SetOffsetMin({10, 10});
    ir->SetOffsetMax({-10, -10});
    // Insetting both corners by 10 takes 20 off each dimension. The insets are symmetric, so the
    // centred pivot stays on the anchor and the anchored position is zero.
    EXPECT_EQ(ir->rect().size(), (Vector2{380, 180}));
    EXPECT_EQ(ir->anchoredPosition(), (Vector2{0, 0}));

    // Setting the local position moves the anchored position.
    auto item = scene.CreateUIObject("item", panel);
    item->rectTransform()->SetLocalPosition({30, 40, 2});
    EXPECT_EQ(item->rectTransform()->anchoredPosition(), (Vector2{30, 40}));
    EXPECT_EQ(item->transform().localPosition(), (Vector3{30, 40, 2}));
}

TEST(SceneHandles, RefsReadAbsentAfterDestructionAndCompareByTarget) {
    Scene scene;
    auto a = scene.CreateObject("a");
    Ref<SceneObject> copy = a;
    Ref<SceneObject> empty;
    EXPECT_EQ(a, copy);
    EXPECT_NE(a, empty);
    // Going through an empty handle raises a catchable error instead of dereferencing null.
    EXPECT_THROW(empty->name(), engine::NullReferenceError);
    EXPECT_EQ(Scene::Active(), &scene);
    Scene::DestroyImmediate(a);
    // Handles read as absent as soon as the object is destroyed, before FlushDestroyed runs. The
    // destroyed target then compares equal to a handle that never had one.
    EXPECT_EQ(copy, empty);
    EXPECT_EQ(copy.Get(), nullptr);
    scene.FlushDestroyed();
    EXPECT_FALSE(copy.IsAlive());
    Scene::Destroy(copy);  // absent targets are ignored
    Scene::DestroyImmediate(copy);
}

}  // namespace
