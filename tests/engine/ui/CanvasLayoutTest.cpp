// Canvas fitting to the screen (scaler modes, camera mode) and the layout cache.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "UIFixture.h"
#include "engine/ui/Camera.h"
#include "engine/ui/RectTransformUtility.h"

namespace {

using namespace uitest;

// Builds small canvases with the fixture's helpers and checks where things land on the screen.
// Asking a canvas for its draw list brings scale and layout up to date, so the tests call
// drawList() before they read scale factors, rectangles, corners or depths. Further tests count
// rebuilds to show that an unchanged canvas reuses its list, and compare a partial layout with a
// forced full one. The expected positions assume the fixture's 1920 x 1080 screen unless a test
// sets another resolution.
struct FitCase {
    int width, height;
    CanvasScaler::ScreenMatchMode mode;
    float match;
    float scale;           // expected scale factor
    float canvasW, canvasH;  // expected canvas size in reference units
};

// Joins the shared UI fixture with a FitCase parameter, so each screen case runs as its own test
// with a fresh fixture.
class CanvasFit : public UITest, public ::testing::WithParamInterface<FitCase> {};

// The canvas size follows from the scale: screen pixels divided by the scale factor. For 1440 x
// 1080 fitted to the width, 1440 / 1280 = 1.125, and 1080 / 1.125 gives a height of 960 units.
TEST_P(CanvasFit, ScalesWithTheScreenAndSizesTheRootRect) {
    const FitCase& c = GetParam();
    Screen::SetResolution(c.width, c.height);
    auto canvas = MakeCanvas();
    auto scaler = canvas->gameObject().AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1280, 720});
    scaler->SetScreenMatchMode(c.mode);
    scaler->SetMatchWidthOrHeight(c.match);
    // Called for its effect: the scale and the root rectangle are read after this layout.
    canvas->drawList();
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
    Rect r = canvas->gameObject().rectTransform()->rect();
    EXPECT_NEAR(r.width, c.canvasW, 0.05f);
    EXPECT_NEAR(r.height, c.canvasH, 0.05f);
}

// At 2560 x 720 the width ratio is 2 and the height ratio 1. Expand takes the smaller, so the
// canvas grows to 2560 units wide; Shrink takes the larger, so it falls to 360 units high.
INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasFit,
    ::testing::Values(FitCase{1920, 1080, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 0.0f, 1.5f, 1280, 720},
                      FitCase{2400, 1080, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 1.0f, 1.5f, 1600, 720},
                      FitCase{1440, 1080, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 0.0f, 1.125f, 1280, 960},
                      // Half way in log space between fitting the width (2) and the height (1).
                      FitCase{2560, 720, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 0.5f, std::sqrt(2.0f), 2560 / std::sqrt(2.0f),
                              720 / std::sqrt(2.0f)},
                      FitCase{2560, 720, CanvasScaler::ScreenMatchMode::Expand, 0.0f, 1.0f, 2560, 720},
                      FitCase{2560, 720, CanvasScaler::ScreenMatchMode::Shrink, 0.0f, 2.0f, 1280, 360}));

// No scale mode is set here, so the scaler's own factor applies: 1920 pixels / 2 = 960 units.
TEST_F(UITest, ConstantPixelSizeUsesTheScalersFactor) {
    auto canvas = MakeCanvas();
    auto scaler = canvas->gameObject().AddComponent<CanvasScaler>();
    scaler->SetScaleFactor(2.0f);
    canvas->drawList();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f);
    EXPECT_FLOAT_EQ(canvas->gameObject().rectTransform()->rect().width, 960.0f);
}

TEST_F(UITest, CameraCanvasCoversTheCamerasViewAndWorldCornersMapToTheScreen) {
    auto camObject = scene.CreateObject("UICamera");
    // So far from the origin, the corners can meet the screen's edges only if the canvas is placed
    // relative to the camera.
    camObject->transform().SetPosition({-1000, -1000, -1000});
    auto cam = camObject->AddComponent<Camera>();
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(5.0f);
    auto canvas = MakeCanvas();
    canvas->SetRenderMode(Canvas::RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam.Get());
    auto scaler = canvas->gameObject().AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    // Width and height both give 1.5 (1920 / 1280 and 1080 / 720), so the expected values do not
    // depend on how the two are matched.
    scaler->SetReferenceResolution({1280, 720});
    // A bar at the lower edge, stretched over the width, 50 units high.
    auto bar = MakeImage("Bar", Ref<SceneObject>(&canvas->gameObject()), {0, 50});
    // With the anchors at both ends of the lower edge, the width of 0 is added to the parent's
    // width, so the bar spans the screen. The pivot at its bottom makes the 50 units grow upwards
    // from the edge.
    bar->rectTransform()->SetAnchorMin({0, 0});
    bar->rectTransform()->SetAnchorMax({1, 0});
    bar->rectTransform()->SetPivot({0.5f, 0});
    canvas->drawList();

    auto corners = bar->rectTransform()->WorldCorners();
    // Corner 0 is the lower left and corner 2 the upper right; the z of a screen point is its
    // distance from the camera.
    Vector3 ll = cam->WorldToScreenPoint(corners[0]), ur = cam->WorldToScreenPoint(corners[2]);
    EXPECT_NEAR(ll.x, 0.0f, 0.01f);
    EXPECT_NEAR(ll.y, 0.0f, 0.01f);
    EXPECT_NEAR(ur.x, 1920.0f, 0.01f);
    EXPECT_NEAR(ur.y, 75.0f, 0.01f);  // 50 units at scale 1.5
    EXPECT_NEAR(ll.z, 100.0f, 0.01f);  // plane distance
    // The draw list says the same.
    const auto& q = canvas->drawList().items.at(0).quads.at(0);
    EXPECT_NEAR(q.v[2].position.x, 1920.0f, 0.01f);
    EXPECT_NEAR(q.v[2].position.y, 75.0f, 0.01f);
    // Moving the camera keeps the canvas in front of it.
    camObject->transform().SetPosition({50, 20, -1000});
    // The canvas takes up the camera's new position during this update, so the corners are read
    // after it.
    canvas->drawList();
    EXPECT_NEAR(cam->WorldToScreenPoint(bar->rectTransform()->WorldCorners()[2]).x, 1920.0f, 0.01f);
}

// The panel stretches over the root with insets, running from (100, 50) to (1820, 1030). The image
// hangs from the panel's upper right corner by its own upper right corner, 10 units in, so it ends
// at (1810, 1020) and starts at (1610, 920). Without a scaler, units equal pixels.
TEST_F(UITest, OffsetsAnchorsAndPivotPlaceTheRectangle) {
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    auto panel = MakeRect("Panel", root, {0, 0});
    auto* rt = panel->rectTransform();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetOffsetMin({100, 50});
    rt->SetOffsetMax({-100, -50});
    auto img = MakeImage("Img", panel, {200, 100});
    img->rectTransform()->SetAnchorMin({1, 1});
    img->rectTransform()->SetAnchorMax({1, 1});
    img->rectTransform()->SetPivot({1, 1});
    img->rectTransform()->SetAnchoredPosition({-10, -10});
    canvas->drawList();
    const auto& c = img->screenCorners();
    EXPECT_FLOAT_EQ(c[2].x, 1920 - 100 - 10);
    EXPECT_FLOAT_EQ(c[2].y, 1080 - 50 - 10);
    EXPECT_FLOAT_EQ(c[0].x, 1920 - 100 - 10 - 200);
    EXPECT_FLOAT_EQ(c[0].y, 1080 - 50 - 10 - 100);
}

TEST_F(UITest, DrawListIsRebuiltOnlyWhenSomethingItReadChanged) {
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    auto img = MakeImage("Img", root, {100, 100});
    auto text = MakeRect("Label", root, {300, 60})->AddComponent<Text>();
    text->SetText("你好 world");
    canvas->drawList();
    // Taken after the first build, so the two calls that follow must add nothing to it.
    auto rebuilds = canvas->rebuildCount();
    canvas->drawList();
    canvas->drawList();
    EXPECT_EQ(canvas->rebuildCount(), rebuilds);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes run in this order on the same objects and add up. Each must really alter
    // something: the image is created before the label, for instance, so moving it last changes
    // the order. The lambdas hold references to the locals above, so the list must not outlive
    // them.
    std::vector<Change> changes = {
        {"text", [&] { text->SetText("再见"); }},
        {"colour", [&] { img->SetColor({1, 0, 0, 1}); }},
        {"size", [&] { img->rectTransform()->SetSizeDelta({120, 100}); }},
        {"position", [&] { img->rectTransform()->SetAnchoredPosition({5, 0}); }},
        {"scale", [&] { img->transform().SetLocalScale({2, 2, 1}); }},
        {"sibling order", [&] { img->transform().SetAsLastSibling(); }},
        {"active", [&] { text->gameObject().SetActive(false); }},
        {"new child", [&] { MakeImage("New", root, {10, 10}); }},
        {"screen", [&] { Screen::SetResolution(1280, 720); }},
        {"group alpha", [&] { root->AddComponent<CanvasGroup>()->SetAlpha(0.5f); }},
        {"fill", [&] { img->SetFillAmount(0.5f); }},
    };
    // Each change must cost exactly one rebuild, even where it makes two edits, such as adding a
    // group and setting its alpha. The second look shows that the rebuild also cleared the pending
    // change.
    for (auto& c : changes) {
        rebuilds = canvas->rebuildCount();
        c.apply();
        canvas->drawList();
        EXPECT_EQ(canvas->rebuildCount(), rebuilds + 1) << c.what;
        canvas->drawList();
        EXPECT_EQ(canvas->rebuildCount(), rebuilds + 1) << c.what << " (second look)";
    }
}

// What a layout produced, to compare an incremental layout with a whole one.
std::vector<std::string> LayoutOf(Canvas& canvas) {
    // Each quad corner, glyph and raycast entry becomes one line, in order, so a changed order
    // fails the comparison as a changed position does. Graphics are told apart by address, so
    // results compare only between layouts of the same live objects.
    std::vector<std::string> out;
    char buf[160];
    // The draw list is asked for first, so the raycast entries further down are read from an
    // up-to-date layout.
    for (const DrawItem& item : canvas.drawList().items) {
        for (const UIQuad& q : item.quads)
            for (const auto& v : q.v) {
                std::snprintf(buf, sizeof buf, "q %p %.4f %.4f", static_cast<const void*>(item.graphic), v.position.x, v.position.y);
                out.emplace_back(buf);
            }
        for (const auto& g : item.text.glyphs) {
            std::snprintf(buf, sizeof buf, "g %p %.4f %.4f %d", static_cast<const void*>(item.graphic), g.origin.x, g.origin.y,
                          g.pixelSize);
            out.emplace_back(buf);
        }
    }
    for (const auto& b : canvas.RaycastGraphics()) {
        // Writes the depth stored in the entry and the depth the graphic reports, so either one
        // going stale shows up.
        std::snprintf(buf, sizeof buf, "r %p %d %d %.4f %.4f %.4f %.4f", static_cast<const void*>(b.graphic), b.depth,
                      b.graphic->depth(), b.bounds.x, b.bounds.y, b.bounds.width, b.bounds.height);
        out.emplace_back(buf);
    }
    return out;
}

// A moved or resized object has its own sub-tree laid out again, in place; the result is the
// layout a whole rebuild makes, however many sub-trees moved and at what depth.
TEST_F(UITest, AMovedSubtreeIsLaidOutAloneAsAWholeRebuildWould) {
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    MakeImage("Back", root, {400, 300});
    auto panel = MakeRect("Panel", root, {200, 100}, {-50, 20});
    auto fill = MakeImage("Fill", panel, {0, 0});  // stretched over the panel: sized by it
    fill->rectTransform()->SetAnchorMin({0, 0});
    fill->rectTransform()->SetAnchorMax({1, 1});
    auto inner = MakeImage("Inner", panel, {20, 20}, {30, 0});
    auto label = MakeRect("Label", panel, {180, 40}, {0, -20})->AddComponent<Text>();
    label->SetText("你好 world");
    auto hidden = MakeRect("Hidden", root, {50, 50});
    MakeImage("HiddenChild", hidden, {10, 10});
    hidden->SetActive(false);
    auto front = MakeImage("Front", root, {60, 60}, {100, 100});

    struct Move {
        const char* what;
        std::function<void()> apply;
    };
    // Raised before each use, so a move does not repeat an earlier value and is a real change. The
    // first move puts the front image at x = 101, the second puts the panel at x = -42.
    float step = 0;
    const std::vector<Move> moves = {
        {"a leaf", [&] { front->rectTransform()->SetAnchoredPosition({100 + ++step, 90}); }},
        {"a parent", [&] { panel->rectTransform()->SetAnchoredPosition({-40 - ++step, 25}); }},
        {"a parent resized", [&] { panel->rectTransform()->SetSizeDelta({220 + ++step, 140}); }},
        {"a parent rotated and scaled",
         [&] {
             panel->transform().SetLocalRotation(15 + ++step);
             panel->transform().SetLocalScale({1.5f, 0.5f, 1});
         }},
        {"a child and its parent",
         [&] {
             // The child is moved before its parent, so one changed sub-tree lies inside another
             // and the child's place depends on both edits.
             inner->rectTransform()->SetAnchoredPosition({-30, ++step});
             panel->rectTransform()->SetAnchoredPosition({++step, 0});
         }},
        {"two sub-trees", [&] {
             front->rectTransform()->SetAnchoredPosition({-100, ++step});
             inner->rectTransform()->SetAnchoredPosition({10, ++step});
         }},
        {"an inactive object", [&] { hidden->rectTransform()->SetAnchoredPosition({++step, 0}); }},
    };
    // Lays everything out once, so the first move starts from a complete layout and not from a
    // first build.
    LayoutOf(*canvas);
    for (const auto& m : moves) {
        Time::BeginFrame();
        m.apply();
        // Must be read before ForceUpdate; afterwards both sides would come from a whole rebuild
        // and the comparison would prove nothing.
        const auto incremental = LayoutOf(*canvas);
        canvas->ForceUpdate();
        EXPECT_EQ(incremental, LayoutOf(*canvas)) << m.what;
    }
}

// The panel has no graphic, so it yields no draw item and takes no depth: the two images are items
// 0 and 1 with depths 0 and 1.
TEST_F(UITest, DrawListIsInDrawOrderWithColoursTintsAndGroupAlpha) {
    auto canvas = MakeCanvas();
    auto root = Ref<SceneObject>(&canvas->gameObject());
    auto back = MakeImage("Back", root, {100, 100});
    auto panel = MakeRect("Panel", root, {100, 100});
    panel->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    auto front = MakeImage("Front", panel, {50, 50});
    front->SetColor({1, 0, 0, 1});
    // A duration of 0 applies the tint at once, with no frame having to pass.
    front->CrossFadeColor({0.5f, 0.5f, 0.5f, 1}, 0, true, true);
    const DrawList& dl = canvas->drawList();
    ASSERT_EQ(dl.items.size(), 2u);
    EXPECT_EQ(dl.items[0].graphic, back.Get());
    EXPECT_EQ(dl.items[1].graphic, front.Get());
    // Colour, tint and group alpha multiply: red 1 x 0.5 = 0.5, green 0 x 0.5 = 0, alpha 1 x 1 x
    // 0.5 = 0.5.
    Color c = dl.items[1].quads[0].v[0].color;
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    EXPECT_EQ(back->depth(), 0);
    EXPECT_EQ(front->depth(), 1);
}

// A is created first but has the highest sorting order, so it draws last, on top. B and C tie at 0
// and keep their order in the hierarchy.
TEST_F(UITest, CanvasesDrawBySortingOrderThenHierarchy) {
    auto a = MakeCanvas("A", 5);
    auto b = MakeCanvas("B", 0);
    auto c = MakeCanvas("C", 0);
    auto order = Canvas::DrawOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], b.Get());
    EXPECT_EQ(order[1], c.Get());
    EXPECT_EQ(order[2], a.Get());
}

}  // namespace

namespace {

using namespace uitest;

TEST_F(UITest, ScreenPointsMapIntoRectanglesThroughTheUICamera) {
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
    auto panel = MakeRect("Panel", Ref<SceneObject>(&canvas->gameObject()), {200, 100}, {100, 50});
    // The canvas has to be laid out against the camera before screen points can be mapped into the
    // panel.
    canvas->drawList();
    Vector2 local;
    // The panel's centre is 100 x 50 units right of and above the screen's centre, at 1.5 px each.
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*panel->rectTransform(), Center({150 + 30, 75 - 15}),
                                                                        cam.Get(), local));
    // The point is 30 pixels right of and 15 below the panel's centre; at 1.5 pixels a unit that
    // is (20, -10), counted from the centre.
    EXPECT_NEAR(local.x, 20.0f, 0.01f);
    EXPECT_NEAR(local.y, -10.0f, 0.01f);
    // Half the panel's width is 100 units, or 150 pixels, so a point 149 pixels from its centre is
    // inside and one at 151 is outside.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*panel->rectTransform(), Center({150 + 149, 75}), cam.Get()));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*panel->rectTransform(), Center({150 + 151, 75}), cam.Get()));
}

}  // namespace
