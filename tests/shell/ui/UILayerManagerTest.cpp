// The UI layer manager on real screens: what it builds, and the canvas fitting at the aspect
// ratios that decide the branches and the bars.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "shell/ui/UILayerManager.h"

namespace {

using engine::Vector2;
using Framework::UILayerManager;

// Each test gets its own scene, but the screen size, the clock and the manager's instance
// reference are static and outlive a test, so both hooks put shared state back. A new test should
// create its manager through Make, which picks the screen size first.
class UILayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Screen::Reset();
    }
    // The scene goes first, so its objects are cleared while the screen and the clock still hold
    // the values the test ran with.
    void TearDown() override {
        scene.Clear();
        engine::Screen::Reset();
        engine::Time::Reset();
    }
    // The resolution is set before the component is added, so anything the manager reads while it
    // starts already sees this screen. Nothing is fitted here on the test's behalf: tests that
    // check bars or insets call SetPreferResolution themselves. The starter object stays in a
    // member so that a test can add a second manager to it.
    engine::Ref<UILayerManager> Make(int width, int height) {
        engine::Screen::SetResolution(width, height);
        starter = scene.CreateObject("Starter");
        return starter->AddComponent<UILayerManager>();
    }
    static Vector2 BarSize(const engine::Ref<engine::RectTransform>& bar) { return bar->sizeDelta(); }

    // Declared before the scene and therefore destroyed after it, so the capture still stands
    // while the scene is taken down.
    engine::LogCapture log;
    engine::Scene scene;
    engine::Ref<engine::SceneObject> starter;
};

TEST_F(UILayerManagerTest, BuildsCameraCanvasEventSystemLayersAndBars) {
    auto m = Make(1280, 720);
    EXPECT_EQ(UILayerManager::instance.Get(), m.Get());

    auto camera = m->camera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->gameObject().name(), "UICamera");
    EXPECT_EQ(camera->transform().position(), (engine::Vector3{-1000, -1000, -1000}));
    EXPECT_EQ(camera->clearFlags(), engine::Camera::ClearFlags::Depth);
    EXPECT_EQ(camera->backgroundColor(), (engine::Color{0, 0, 0, 1}));
    // 32 is 1 << 5, the bit of layer 5, on which the canvas object is expected below. The mask and
    // the layer have to change together, or the camera stops seeing the canvas.
    EXPECT_EQ(camera->cullingMask(), 32);
    EXPECT_EQ(camera->farClipPlane(), 200.0f);
    EXPECT_EQ(camera->depth(), 0.0f);
    EXPECT_TRUE(camera->orthographic());

    auto canvas = m->GetCanvas();
    ASSERT_TRUE(canvas);
    auto& object = canvas->gameObject();
    EXPECT_EQ(object.name(), "Canvas");
    EXPECT_EQ(object.layer(), 5);
    EXPECT_EQ(canvas->renderMode(), engine::Canvas::RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(canvas->worldCamera(), camera.Get());
    EXPECT_EQ(canvas->additionalShaderChannels(), 31);
    EXPECT_EQ(canvas->sortingLayerName(), "UI");
    ASSERT_TRUE(object.GetComponent<engine::CanvasScaler>());
    EXPECT_EQ(object.GetComponent<engine::CanvasScaler>()->uiScaleMode(), engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    EXPECT_TRUE(object.GetComponent<engine::GraphicRaycaster>());
    ASSERT_TRUE(m->eventSystem());
    EXPECT_EQ(m->eventSystem()->gameObject().name(), "EventSystem");

    // Seven numbered layers plus the fill layer. Fill comes last among the siblings, so the bars
    // stack above the content of all the layers.
    ASSERT_EQ(object.childCount(), 8);
    const char* names[] = {"SceneMovie", "Base", "View", "Top", "Tips", "Mask", "Warn", "Fill"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(object.GetChild(i)->name(), names[i]) << i;
    // Stops at 7 because the fill layer has no index: it is reached through fillLayer(), and
    // GetLayer accepts only 0 to 6.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m->GetLayer(i)->gameObject().Get(), object.GetChild(i).Get());
    EXPECT_THROW(m->GetLayer(7), engine::IndexError);
    EXPECT_THROW(m->GetLayer(-1), engine::IndexError);

    auto fill = m->fillLayer()->gameObject();
    ASSERT_EQ(fill->childCount(), 4);
    const char* bars[] = {"Left", "Right", "Top", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        auto bar = fill->GetChild(i);
        EXPECT_EQ(bar->name(), bars[i]);
        auto image = bar->GetComponent<engine::Image>();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->color(), (engine::Color{0, 0, 0, 1}));
        EXPECT_EQ(bar->rectTransform()->sizeDelta(), Vector2(0, 0)) << "invisible until a fill is set";
    }
    // Each bar is tied to its own screen edge. With the pivot on that edge, a larger sizeDelta
    // grows the bar inwards: the left bar has pivot x 0, so a width of 64 covers 0 to 64.
    EXPECT_EQ(m->fillLayer()->left()->pivot(), Vector2(0, 0.5f));
    EXPECT_EQ(m->fillLayer()->right()->anchorMin(), Vector2(1, 0));
    EXPECT_EQ(m->fillLayer()->top()->pivot(), Vector2(0.5f, 1));
    EXPECT_EQ(m->fillLayer()->bottom()->anchorMax(), Vector2(1, 0));
}

// Fitting at the screens that matter: 1.2 (top and bottom bars), 16:9 (the width branch at its
// bound), 2.0 and 2.2 (the height branch without bars), 2.4 (side bars).
TEST_F(UILayerManagerTest, FittingAtEachAspect) {
    // Expected canvas size in units, the scaler's match weight and the margins. Of the bar sizes
    // only sideBar.x and topBar.y are compared, since the other component is not what the fit
    // decides.
    struct Case {
        int w, h;
        float width, height, weight;
        Vector2 sideBar, topBar;  // one bar's size
        float insetX, insetY;     // a layer's anchorMin
    };
    // About 1066.67 units. That is 106.67 more than the 960 allowed at 4:3, so each bar is 53.33
    // high and each layer is inset by 53.33 / 1066.67 = 0.05.
    const float tall = 1280.0f / 1.2f;
    // In the last row the height stays 720 and the width is 2.4 * 720 = 1728. The widest design
    // area is 720 * 20 / 9 = 1600, which leaves 128, or 64 a side, and an inset of 64 / 1728 =
    // 0.037037. At 2.2 the width is 1584, still under 1600, so no bars appear.
    const Case cases[] = {
        {1200, 1000, 1280, tall, 0, {0, 0}, {0, (tall - 960) / 2}, 0, (tall - 960) / 2 / tall},
        {1280, 720, 1280, 720, 0, {0, 0}, {0, 0}, 0, 0},
        {1440, 720, 1440, 720, 1, {0, 0}, {0, 0}, 0, 0},
        {1584, 720, 1584, 720, 1, {0, 0}, {0, 0}, 0, 0},
        {1728, 720, 1728, 720, 1, {64, 0}, {0, 0}, 0.037037f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto m = Make(c.w, c.h);
        m->SetPreferResolution(1.3333334f, 2.2222223f);
        EXPECT_NEAR(m->width(), c.width, 1e-3);
        EXPECT_NEAR(m->height(), c.height, 1e-3);
        EXPECT_EQ(m->scaler()->matchWidthOrHeight(), c.weight);
        // The reference stays the same at every aspect; only the match weight switches between
        // fitting the width (0) and the height (1).
        EXPECT_EQ(m->scaler()->referenceResolution(), Vector2(1280, 720));
        auto fill = m->fillLayer();
        EXPECT_NEAR(fill->left()->sizeDelta().x, c.sideBar.x, 1e-3);
        EXPECT_NEAR(fill->right()->sizeDelta().x, c.sideBar.x, 1e-3);
        EXPECT_NEAR(fill->top()->sizeDelta().y, c.topBar.y, 1e-3);
        EXPECT_NEAR(fill->bottom()->sizeDelta().y, c.topBar.y, 1e-3);
        // The bars are children of the fill layer. Were it inset like the others, they would move
        // inwards with it and leave the screen edges uncovered.
        EXPECT_EQ(fill->GetTransform()->anchorMin(), Vector2(0, 0)) << "the fill layer stays full-screen";
        EXPECT_EQ(fill->GetTransform()->anchorMax(), Vector2(1, 1));
        for (int i = 0; i < 7; ++i) {
            auto rect = m->GetLayer(i)->GetTransform();
            EXPECT_NEAR(rect->anchorMin().x, c.insetX, 1e-6) << i;
            EXPECT_NEAR(rect->anchorMin().y, c.insetY, 1e-6) << i;
            EXPECT_NEAR(rect->anchorMax().x, 1 - c.insetX, 1e-6) << i;
            EXPECT_NEAR(rect->anchorMax().y, 1 - c.insetY, 1e-6) << i;
        }
        // The next case needs a fresh manager: a second one is refused while the first lives, and
        // a refit would keep the bars of the case before.
        scene.Clear();
    }
}

TEST_F(UILayerManagerTest, ARefitKeepsTheBarsOfAnEarlierOne) {
    auto m = Make(1728, 720);
    // With 0, 0 this screen gives the same 64-unit bars as the explicit 4:3 and 20:9 limits in the
    // table above.
    m->SetPreferResolution(0, 0);
    engine::Screen::SetResolution(1280, 720);
    m->SetPreferResolution(0, 0);
    // The refit does update the canvas size and the weight; only the margins below keep their
    // values from the 1728 x 720 screen, because a fit without margins leaves bars and anchors
    // alone.
    EXPECT_EQ(m->width(), 1280.0f);
    EXPECT_EQ(m->scaler()->matchWidthOrHeight(), 0.0f);
    EXPECT_NEAR(m->fillLayer()->left()->sizeDelta().x, 64.0f, 1e-3) << "bars are never reset";
    EXPECT_NEAR(m->GetLayer(2)->GetTransform()->anchorMin().x, 0.037037f, 1e-6);
}

TEST_F(UILayerManagerTest, ASecondCanvasIsInsetThroughItsContainer) {
    auto m = Make(1728, 720);
    m->SetPreferResolution(0, 0);
    auto view = scene.CreateUIObject("LessonCanvas");
    auto canvas = view->AddComponent<engine::Canvas>();
    view->AddComponent<engine::CanvasScaler>();
    auto container = scene.CreateUIObject("Container", view);
    // The canvas object only has its scaler adjusted, while the inset goes to the anchors of its
    // child. The expected values are 64 / 1728 and 1 - 64 / 1728.
    m->SetCanvasToPreferResolution(canvas);
    auto scaler = view->GetComponent<engine::CanvasScaler>();
    EXPECT_EQ(scaler->referenceResolution(), Vector2(1280, 720));
    EXPECT_EQ(scaler->matchWidthOrHeight(), 1.0f);
    EXPECT_NEAR(container->rectTransform()->anchorMin().x, 0.037037f, 1e-6);
    EXPECT_NEAR(container->rectTransform()->anchorMax().x, 0.962963f, 1e-6);

    auto bare = scene.CreateUIObject("Bare");
    auto bareCanvas = bare->AddComponent<engine::Canvas>();
    // The preconditions are taken one at a time: first the scaler is absent, then the scaler is
    // there but no container child, and last the canvas reference itself is empty. All three end
    // in the same error type.
    EXPECT_THROW(m->SetCanvasToPreferResolution(bareCanvas), engine::NullReferenceError);
    bare->AddComponent<engine::CanvasScaler>();
    EXPECT_THROW(m->SetCanvasToPreferResolution(bareCanvas), engine::NullReferenceError);
    EXPECT_THROW(m->SetCanvasToPreferResolution({}), engine::NullReferenceError);
}

TEST_F(UILayerManagerTest, ASecondManagerIsRefusedAndTheObjectsGoWithTheFirst) {
    auto m = Make(1280, 720);
    auto second = starter->AddComponent<UILayerManager>();
    EXPECT_EQ(UILayerManager::instance.Get(), m.Get());
    // Destroyed at once, so the next line can look without running a frame. The instance is then
    // dead rather than pointing to the second manager: the refused one does not move up.
    engine::Scene::DestroyImmediate(engine::Ref<engine::Component>(m.Get()));
    EXPECT_FALSE(UILayerManager::instance.IsAlive());
}

}  // namespace
