/*
 * Checks the fitting arithmetic on bare aspect ratios first, then the layer objects and the
 * stretch component in a small scene. The arithmetic tests need neither a screen nor a manager: an
 * aspect goes in, and canvas size, match weight and margins come out. The scene tests share a
 * fixture whose canvas object is the parent of the layers, made either by the factory from an
 * index or directly by name. Margins reach a layer as anchors, so the layer tests repeat the same
 * 64 of 1728 units that the arithmetic gives at 2.4.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Errors.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "shell/ui/CanvasFit.h"
#include "shell/ui/UILayer.h"
#include "shell/ui/UILayerFcatory.h"
#include "shell/ui/UILayerName.h"
#include "shell/ui/UIStretch.h"

namespace {

using Framework::CanvasFit;
using Framework::UILayer;
using Framework::UILayerFcatory;
using Framework::UILayerName;

// Canvas fitting over the screens that matter: the two branches, the bounds of the design
// area, and the two barred cases.
TEST(CanvasFit, AspectTable) {
    struct Case {
        const char* screen;
        float aspect;
        float width, height, weight;
        bool sides, topBottom;
        float bar;  // one bar, in reference units
    };
    // At 4:3 the height is exactly 960, which still counts as inside the design area. At 1.2 it is
    // 1066.67, so 106.67 is split into two bars of 53.33. At 2.4 the width is 1728 against a limit
    // of 1600, giving two bars of 64.
    const Case cases[] = {
        {"4:3", 4.0f / 3.0f, 1280, 960, 0, false, false, 0},
        {"1.2", 1.2f, 1280, 1280.0f / 1.2f, 0, false, true, (1280.0f / 1.2f - 960.0f) / 2},
        {"16:9", 1280.0f / 720.0f, 1280, 720, 0, false, false, 0},
        {"2.0", 2.0f, 1440, 720, 1, false, false, 0},
        {"2.2", 2.2f, 1584, 720, 1, false, false, 0},
        {"2.4", 2.4f, 1728, 720, 1, true, false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const CanvasFit f = CanvasFit::ForAspect(c.aspect);
        EXPECT_NEAR(f.width, c.width, 1e-3);
        EXPECT_NEAR(f.height, c.height, 1e-3);
        EXPECT_EQ(f.matchWidthOrHeight, c.weight);
        EXPECT_EQ(f.fillsWidth, c.sides);
        EXPECT_EQ(f.fillsHeight, c.topBottom);
        // fill is the whole margin, both bars together, so one bar is half of it.
        EXPECT_NEAR(f.fill * 0.5f, c.bar, 1e-3);
    }
}

// At the bound both branches give 1280 x 720, so the weight alone shows which one was taken. The
// comparison is exact, so WideAspect has to be the same 32-bit quotient as the one computed here.
TEST(CanvasFit, SixteenByNineIsTheWidthBranch) {
    const float a = 1280.0f / 720.0f;
    EXPECT_EQ(a, CanvasFit::WideAspect);
    EXPECT_EQ(CanvasFit::ForAspect(a).matchWidthOrHeight, 0.0f);
}

TEST(CanvasFit, TwentyByNineHasAHairlineMargin) {
    const CanvasFit f = CanvasFit::ForAspect(20.0f / 9.0f);
    ASSERT_TRUE(f.fillsWidth) << "at 20:9 the 32-bit width lies just above 1600";
    EXPECT_GT(f.fill, 0.0f);
    // Near 1600 neighbouring 32-bit floats lie about 0.000122 apart, so this limit admits a margin
    // of one step and rejects two.
    EXPECT_LT(f.fill, 2e-4f);
}

// These anchors for a second canvas are not a plain copy of ForAspect: between 16:9 and 20:9 the
// two choose different branches, which the middle case pins down.
TEST(CanvasFit, ContainerAnchorsOfASecondCanvas) {
    const auto wide = CanvasFit::ContainerAnchors(2.4f);
    EXPECT_NEAR(wide.min.x, 64.0f / 1728.0f, 1e-6);
    EXPECT_NEAR(wide.max.x, 1.0f - 64.0f / 1728.0f, 1e-6);
    EXPECT_EQ(wide.min.y, 0.0f);
    EXPECT_EQ(wide.max.y, 1.0f);

    // 2.2 is below 20:9: the top and bottom branch, reaching beyond the canvas.
    const auto mid = CanvasFit::ContainerAnchors(2.2f);
    // About 581.8, which is less than 960, so the margin turns negative: (581.8 - 960) / 2 / 581.8
    // is about -0.325, and the container runs from -0.325 to 1.325 of the canvas height.
    const float h = 1280.0f / 2.2f;
    EXPECT_NEAR(mid.min.y, (h - 960.0f) * 0.5f / h, 1e-6);
    EXPECT_LT(mid.min.y, 0.0f);
    EXPECT_GT(mid.max.y, 1.0f);
    EXPECT_EQ(mid.min.x, 0.0f);

    const auto tall = CanvasFit::ContainerAnchors(1.2f);
    const float th = 1280.0f / 1.2f;
    EXPECT_NEAR(tall.min.y, (th - 960.0f) * 0.5f / th, 1e-6);
    EXPECT_GT(tall.min.y, 0.0f);
}

// The members are initialised in this order: the canvas is created in the scene, and the root
// refers to the canvas's transform, so the declarations can't be reordered.
class UILayerTest : public ::testing::Test {
protected:
    engine::Scene scene;
    engine::Ref<engine::SceneObject> canvas = scene.CreateUIObject("Canvas");
    engine::Ref<engine::Transform> root{&canvas->transform()};
};

TEST_F(UILayerTest, LayersCoverTheirParentAndStackInIndexOrder) {
    // Nothing is kept from these calls, yet the objects stay under the canvas. The order of
    // AllName becomes the sibling order, so it must match the index order.
    for (std::int32_t value : UILayerName::AllName) UILayerFcatory::CreateUILayer(value, root);
    ASSERT_EQ(canvas->childCount(), 7);
    const char* names[] = {"SceneMovie", "Base", "View", "Top", "Tips", "Mask", "Warn"};
    for (int i = 0; i < 7; ++i) {
        auto child = canvas->GetChild(i);
        EXPECT_EQ(child->name(), names[i]);
        EXPECT_EQ(UILayerFcatory::GetDesc(i), names[i]);
        auto* rect = child->rectTransform();
        ASSERT_NE(rect, nullptr);
        // Anchors at the parent's corners with zero offsets make the layer follow its parent at
        // any size.
        EXPECT_EQ(rect->anchorMin(), engine::Vector2(0, 0));
        EXPECT_EQ(rect->anchorMax(), engine::Vector2(1, 1));
        EXPECT_EQ(rect->offsetMin(), engine::Vector2(0, 0));
        EXPECT_EQ(rect->offsetMax(), engine::Vector2(0, 0));
    }
    EXPECT_EQ(UILayerFcatory::MapType2creator.size(), 7u);
    EXPECT_THROW(UILayerFcatory::GetDesc(7), engine::IndexError);
    EXPECT_THROW(UILayerFcatory::GetDesc(-1), engine::IndexError);
    // The same bad index fails differently here: creation reports a missing key, while the name
    // lookup above reports an index out of range.
    EXPECT_THROW(UILayerFcatory::CreateUILayer(7, root), engine::KeyNotFoundError);
}

TEST_F(UILayerTest, FillInsetsTheLayerThroughItsAnchors) {
    UILayer layer("View", root);
    // The arguments are the whole margin and the full width: half of 128 on each side is 64 / 1728
    // = 0.037037.
    layer.SetFillWidth(128.0f, 1728.0f);
    EXPECT_NEAR(layer.GetTransform()->anchorMin().x, 0.037037f, 1e-6);
    EXPECT_NEAR(layer.GetTransform()->anchorMax().x, 0.962963f, 1e-6);
    EXPECT_EQ(layer.GetTransform()->anchorMin().y, 0.0f);
    EXPECT_EQ(layer.GetTransform()->anchorMax().y, 1.0f);

    // Each side gets 100 / 2 / 1000 = 0.05. The x anchors return to 0 and 1, so the two calls
    // don't add up: the later one replaces the earlier inset.
    layer.SetFillHeight(100.0f, 1000.0f);
    EXPECT_EQ(layer.GetTransform()->anchorMin(), engine::Vector2(0.0f, 0.05f));
    EXPECT_EQ(layer.GetTransform()->anchorMax(), engine::Vector2(1.0f, 0.95f));
}

TEST_F(UILayerTest, ChildrenComeAndGo) {
    UILayer layer("Warn", root);
    auto a = scene.CreateUIObject("A");
    auto b = scene.CreateUIObject("B");
    a->transform().SetLocalPosition({5, 6, 0});
    layer.AddChild(engine::Ref<engine::Transform>(&a->transform()), false);
    layer.AddChild(engine::Ref<engine::Transform>(&b->transform()), true);
    ASSERT_EQ(layer.gameObject()->childCount(), 2);
    EXPECT_EQ(layer.gameObject()->GetChild(0)->name(), "A");

    layer.SetAsFirstSibling(engine::Ref<engine::Transform>(&b->transform()));
    EXPECT_EQ(layer.gameObject()->GetChild(0)->name(), "B");
    layer.SetAsLastSibling(engine::Ref<engine::Transform>(&b->transform()));
    EXPECT_EQ(layer.gameObject()->GetChild(1)->name(), "B");

    layer.RemoveChild(engine::Ref<engine::Transform>(&a->transform()));
    EXPECT_TRUE(a.IsAlive()) << "removing a child does not destroy it";
    EXPECT_FALSE(a->parent().IsAlive()) << "it is a root of the scene now";
    EXPECT_EQ(layer.gameObject()->childCount(), 1);

    // An empty child is an error, whereas an empty root, as in the next lines, is accepted.
    EXPECT_THROW(layer.AddChild({}, false), engine::NullReferenceError);
    UILayer loose("Loose", {});
    EXPECT_FALSE(loose.gameObject()->parent().IsAlive()) << "without a root the layer is a root of the scene";
}

TEST_F(UILayerTest, StretchSpansTheMiddleEightyPercent) {
    auto view = scene.CreateUIObject("Lesson", canvas);
    // A fixed size to start from, so that the zero offsets below prove the component replaced it.
    view->rectTransform()->SetSizeDelta({300, 200});
    auto stretch = view->AddComponent<Framework::UIStretch>();
    auto* rect = view->rectTransform();
    // The 0.1 fringe is taken from the left and the right only; the height stays full. No frame is
    // run before this check, so the stretch has to take effect while the component is being added.
    EXPECT_EQ(rect->anchorMin(), engine::Vector2(0.1f, 0.0f));
    EXPECT_EQ(rect->anchorMax(), engine::Vector2(0.9f, 1.0f));
    EXPECT_EQ(rect->offsetMin(), engine::Vector2(0, 0));
    EXPECT_EQ(rect->offsetMax(), engine::Vector2(0, 0));
    EXPECT_EQ(stretch->GetFringePersent(), 0.1f);
}

}  // namespace
