// The keyboard adjuster on a phone and a tablet: the container stays without a keyboard (or
// with only a system bar), lifts the field so that its centre is offsetY above the keyboard's
// edge, stops where the field's top meets the parent's top, and goes back when disabled; the
// keyboard's height comes from the host (the recording host scripts it). Bad set-ups warn once.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/Time.h"
#include "engine/host/HostBridge.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Screen.h"
#include "shell/ui/BindingsUI.h"
#include "shell/ui/TouchKeyboardAdjuster.h"
#include "shell/ui/UILayerManager.h"
#include "shell/ui/UILayerName.h"
#include "tests/support/LuaEval.h"
#include "tests/support/host/RecordingHost.h"

namespace {

using engine::Ref;
using engine::Vector2;
using Framework::TouchKeyboardAdjuster;
using Framework::UILayerManager;

// The tests place a name field inside a movable panel on a simulated screen, script a keyboard
// height into the recording host, run frames and compare the panel's local y with a value worked
// out by hand. Layout carries the screen and canvas sizes that Build turns into a UI and the
// expectations turn into a pixel-to-unit scale. TouchKeyboardAdjuster::Get ties field and panel
// together, and the panel moves only when the player runs a frame or the adjuster is disabled. The
// later tests use the same fixture for failing hosts, unusable set-ups, a scene without a UI
// camera and Lua scripts.
struct Layout {
    const char* name;
    int width, height;      // screen pixels
    float canvasHeight;     // the fitted canvas, units
    float fieldY;           // the field's start in the layer's coordinates
};
// A phone wider than 16:9 keeps 720 units of height; a 4:3 tablet is 1280 x 960 units.
const Layout kPhone{"phone", 2340, 1080, 720.0f, -150.0f};
// The scale is 1536 / 960 = 1.6 pixels a unit here and 1080 / 720 = 1.5 on the phone. At both
// starts a 60 pixel bar is too low to lift the field: 60 / 1.6 - 480 + 156 = -286.5 lies below
// -250, and 60 / 1.5 - 360 + 156 = -164 below -150.
const Layout kTablet{"tablet", 2048, 1536, 960.0f, -250.0f};

class KeyboardAdjuster : public ::testing::TestWithParam<Layout> {
protected:
    // Clock, screen and host are global, so each test sets them afresh. The simulated clock
    // advances a thirtieth of a second a frame, whatever the machine's speed.
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30);
        engine::Screen::Reset();
        host = testhost::RecordingHost::Install();
    }
    // The scene is cleared while the host and the screen are still in place, so whatever runs as
    // its objects go still finds them.
    void TearDown() override {
        scene.Clear();
        engine::HostBridge::Install(nullptr);
        engine::Screen::Reset();
        engine::Time::Reset();
    }
    // The UI of the start-up object, a panel (the container, 20 units above the layer's
    // centre) filling the Top layer, and a 480 x 72 name field in it.
    void Build(const Layout& l) {
        // The resolution is set before the layer manager exists, so the canvas is fitted to this
        // screen from the start.
        engine::Screen::SetResolution(l.width, l.height);
        auto starter = scene.CreateObject("Starter");
        ui = starter->AddComponent<UILayerManager>();
        ui->SetPreferResolution(0, 0);
        // The expected positions all derive from this height, so a different fit stops Build
        // before the panel and field are made.
        ASSERT_FLOAT_EQ(ui->height(), l.canvasHeight);
        auto& layer = *ui->GetLayer(Framework::UILayerName::Top);
        panel = scene.CreateUIObject("Panel", Ref<engine::SceneObject>(&layer.GetTransform()->gameObject()));
        // Stretched anchors with no size delta make the panel as large as the layer. Its 20 unit
        // shift gives it a rest position other than 0, so a restore to zero would be noticed.
        panel->rectTransform()->SetAnchorMin({0, 0});
        panel->rectTransform()->SetAnchorMax({1, 1});
        panel->rectTransform()->SetSizeDelta({0, 0});
        panel->rectTransform()->SetAnchoredPosition({0, 20});
        field = scene.CreateUIObject("NameField", panel);
        field->rectTransform()->SetSizeDelta({480, 72});
        // The panel already sits 20 units up, so taking 20 off leaves the field's centre at fieldY
        // in the layer's coordinates: on the phone -170 + 20 = -150.
        field->rectTransform()->SetAnchoredPosition({0, l.fieldY - 20});
    }
    Ref<engine::Transform> T(const Ref<engine::SceneObject>& o) { return Ref<engine::Transform>(&o->transform()); }
    float PanelY() const { return panel->transform().localPosition().y; }
    // The field's centre on the screen, pixels from the bottom.
    float FieldScreenY() const {
        // Going through the UI camera checks the lift in real screen pixels, independently of the
        // unit arithmetic in the expected panel positions.
        return engine::RectTransformUtility::WorldToScreenPoint(ui->camera().Get(), field->transform().position()).y;
    }

    engine::Scene scene;
    // The player takes the scene in its initialiser, so it must stay declared after it.
    engine::Player player{scene};
    std::shared_ptr<testhost::RecordingHost> host;
    Ref<UILayerManager> ui;
    Ref<engine::SceneObject> panel, field;
};

TEST_P(KeyboardAdjuster, RaisesTheContainerAboveTheKeyboardAndRestoresIt) {
    const Layout l = GetParam();
    Build(l);
    auto adjuster = TouchKeyboardAdjuster::Get(T(field), T(panel));
    EXPECT_FLOAT_EQ(adjuster->halfHeightReference(), 36.0f);
    EXPECT_FLOAT_EQ(adjuster->offsetY, 156.0f);  // 120 and half the field
    EXPECT_FLOAT_EQ(adjuster->halfHeightParent(), l.canvasHeight / 2);
    // The field's position is expected in the layer's space, the panel's parent, and not in the
    // panel's own, where it would be 20 lower.
    EXPECT_NEAR(adjuster->localPositionReference().y, l.fieldY, 0.01f);
    EXPECT_FLOAT_EQ(adjuster->localPositionContainer().y, 20.0f);

    const float scale = static_cast<float>(l.height) / l.canvasHeight;  // pixels per unit
    const float half = l.canvasHeight / 2;
    struct Case {
        const char* name;
        int keyboard;  // pixels
        float panelY;  // expected, units
    };
    // edge = k / scale - half; y = edge + 156, at least the start, at most half - 36.
    auto lifted = [&](int k) { return static_cast<float>(k) / scale - half + 156.0f - l.fieldY + 20.0f; };
    // On the phone 42 % is 453 pixels: the edge is 453 / 1.5 - 360 = -58, the field goes to 98,
    // and the panel to 98 + 150 + 20 = 268. The very tall keyboard would put the field at about
    // 509, so it stops at 360 - 36 = 324 and the panel at 494.
    const Case cases[] = {
        {"no keyboard", 0, 20.0f},
        {"only a system bar", 60, 20.0f},
        {"a keyboard of 42 % of the screen", l.height * 42 / 100, lifted(l.height * 42 / 100)},
        {"a keyboard just over the start", static_cast<int>((l.fieldY - 156 + half) * scale) + 30,
         lifted(static_cast<int>((l.fieldY - 156 + half) * scale) + 30)},
        {"a very tall keyboard", l.height - 10, half - 36.0f - l.fieldY + 20.0f},
        {"gone again", 0, 20.0f},
    };
    // One adjuster goes through the cases in order, so the last one shows the panel coming down
    // from its highest position rather than never having moved.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(l.name) + ": " + c.name);
        host->ScriptKeyboard(l.height, c.keyboard);
        EXPECT_EQ(adjuster->GetKeyboardHeight(), c.keyboard);
        // Asking for the height moves nothing; the panel is placed during the frame.
        player.RunFrame();
        EXPECT_NEAR(PanelY(), c.panelY, 0.02f);
        EXPECT_GE(PanelY(), 20.0f - 0.001f);
        // The panel's movement from its rest position of 20 carries the field along, and 36 is
        // half of the field's height.
        const float fieldTop = PanelY() - 20.0f + l.fieldY + 36.0f;
        EXPECT_LE(fieldTop, half + 0.01f);
        if (c.panelY > 20.0f && c.panelY < half - 36.0f - l.fieldY + 20.0f) {  // lifted, not stopped
            // The offset is in units and the keyboard in pixels, so only the offset is scaled: on
            // the phone 453 + 156 * 1.5 = 687.
            EXPECT_NEAR(FieldScreenY(), static_cast<float>(c.keyboard) + 156.0f * scale, 0.1f);
        }
        EXPECT_FLOAT_EQ(panel->transform().localPosition().x, 0.0f);
    }

    // Disabling puts the container back at once and stops the questions to the host; enabled
    // again, the next frame places it.
    host->ScriptKeyboard(l.height, l.height / 2);
    player.RunFrame();
    // Without a real lift here, the restore below would pass without proving anything.
    ASSERT_GT(PanelY(), 20.0f);
    adjuster->SetEnabled(false);
    EXPECT_FLOAT_EQ(PanelY(), 20.0f);
    // Calls from the earlier frames are dropped, so the list shows just what a disabled adjuster
    // asks in three frames.
    host->ClearCalls();
    player.RunFrames(3);
    EXPECT_FLOAT_EQ(PanelY(), 20.0f);
    EXPECT_TRUE(host->Calls().empty()) << host->CallTexts();
    adjuster->SetEnabled(true);
    player.RunFrame();
    EXPECT_NEAR(PanelY(), lifted(l.height / 2), 0.02f);
}

// A second Get on the same field returns the existing component and ignores the new container.
// Adding half the field again would make the offset 120 + 36 + 36 = 192.
TEST_P(KeyboardAdjuster, GetTwiceKeepsTheFirstContainer) {
    Build(GetParam());
    auto other = scene.CreateUIObject("Other", Ref<engine::SceneObject>(&ui->GetLayer(3)->GetTransform()->gameObject()));
    auto first = TouchKeyboardAdjuster::Get(T(field), T(panel));
    auto second = TouchKeyboardAdjuster::Get(T(field), T(other));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(second->container().Get(), &panel->transform());
    EXPECT_EQ(field->GetComponents<TouchKeyboardAdjuster>().size(), 1u);
    EXPECT_FLOAT_EQ(second->offsetY, 156.0f);  // half the field added once
}

// Get is called while the field is inactive through its parent. The offset and the container must
// be right once the panel is shown, before a frame has run.
TEST_P(KeyboardAdjuster, AnAdjusterOfAHiddenFieldTakesItsContainerWhenShown) {
    const Layout l = GetParam();
    Build(l);
    panel->SetActive(false);
    auto adjuster = TouchKeyboardAdjuster::Get(T(field), T(panel));
    panel->SetActive(true);
    EXPECT_FLOAT_EQ(adjuster->offsetY, 156.0f);
    EXPECT_EQ(adjuster->container().Get(), &panel->transform());
    host->ScriptKeyboard(l.height, l.height * 42 / 100);
    player.RunFrame();
    EXPECT_GT(PanelY(), 20.0f);
    adjuster->SetEnabled(false);
    EXPECT_FLOAT_EQ(PanelY(), 20.0f);
}

// The layout's name becomes the end of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardAdjuster, ::testing::Values(kPhone, kTablet),
                         [](const ::testing::TestParamInfo<Layout>& p) { return std::string(p.param.name); });

// TEST_F on a parameterised fixture has no parameter, and GetParam() would fail, so this test and
// those below name their layout directly.
TEST_F(KeyboardAdjuster, TheHostsAnswerIsCheckedAndAFailureIsNoKeyboard) {
    Build(kPhone);
    auto adjuster = TouchKeyboardAdjuster::Get(T(field), T(panel));
    struct Case {
        const char* name;
        std::function<void()> script;
        int expected;
    };
    // The host reports the visible height, and the keyboard is the rest of the screen: 1080 - 680
    // = 400. A visible height of 0, or one above the screen's such as 1280, counts as no keyboard.
    // The throwing script comes last because it replaces the answer the other cases rely on.
    const Case cases[] = {
        {"a keyboard", [&] { host->ScriptKeyboard(1080, 400); }, 400},
        {"a visible height of 0", [&] { host->ScriptKeyboard(1080, 1080); }, 0},
        {"more than the screen", [&] { host->ScriptKeyboard(1080, -200); }, 0},
        {"a host exception", [&] { host->On("MyHostActivity", "getWindowVisibleDisplayHeight").Throws("no view"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        EXPECT_EQ(adjuster->GetKeyboardHeight(), c.expected);
    }
    EXPECT_EQ(host->Last().Text(), "MyHostActivity.getWindowVisibleDisplayHeight()");
    // Each host class the adjuster opened has been closed again, also after the call that threw.
    EXPECT_EQ(host->OpenClasses(), 0);
    engine::HostBridge::Install(nullptr);
    EXPECT_EQ(adjuster->GetKeyboardHeight(), 0);
    player.RunFrame();
    EXPECT_FLOAT_EQ(PanelY(), 20.0f);
}

TEST_F(KeyboardAdjuster, BadSetUpsWarnOnceNamingTheNodeAndMoveNothing) {
    Build(kPhone);
    host->ScriptKeyboard(1080, 600);
    struct Case {
        const char* name;
        std::function<Ref<engine::SceneObject>()> reference;
        std::function<Ref<engine::SceneObject>()> container;
        const char* warning;
    };
    // The cases hold functions, not objects, so each case's nodes are made only when its turn
    // comes.
    auto loose = [&] { return scene.CreateUIObject("Loose", panel); };
    const Case cases[] = {
        {"a reference not under the container", loose, [&] { return scene.CreateUIObject("Elsewhere", Ref<engine::SceneObject>(&panel->parent()->transform().gameObject())); },
         "is not under the container"},
        {"a container without a parent", [&] { auto root = scene.CreateUIObject("Root"); return scene.CreateUIObject("Kid", root); },
         [&] { return Ref<engine::SceneObject>(scene.CreateUIObject("Root2")); }, "has no parent"},
        {"an absent container", loose, [] { return Ref<engine::SceneObject>(); }, "the container is absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case keeps its count free of the warnings of the cases before.
        engine::LogCapture log;
        Ref<engine::SceneObject> ref = c.reference();
        Ref<engine::SceneObject> container = c.container();
        // The second case's reference is under its own root, not under Root2: the parent check comes first.
        Ref<engine::Transform> ct = container ? T(container) : Ref<engine::Transform>();
        auto adjuster = TouchKeyboardAdjuster::Get(T(ref), ct);
        // Taken after Get, so it detects a move during the frames or by the restore on disabling.
        const engine::Vector3 before = container ? container->transform().localPosition() : engine::Vector3{};
        // Several frames, so that a warning repeated every frame would raise the count above one.
        player.RunFrames(3);
        adjuster->SetEnabled(false);
        if (container) {
            EXPECT_EQ(container->transform().localPosition(), before);
        }
        int warnings = 0;
        for (const auto& line : log.Lines())
            if (line.type == engine::LogType::Warning && line.text.find("TouchKeyboardAdjuster on \"") == 0) {
                ++warnings;
                EXPECT_NE(line.text.find(ref->path()), std::string::npos) << line.text;
                EXPECT_NE(line.text.find(c.warning), std::string::npos) << line.text;
            }
        EXPECT_EQ(warnings, 1);
    }
}

// No layer manager is built here, so there is a canvas but no UI camera to convert the keyboard's
// edge with.
TEST_F(KeyboardAdjuster, WithoutAUICameraItWarnsAndLeavesTheContainer) {
    engine::Screen::SetResolution(1280, 720);
    auto canvas = scene.CreateUIObject("Canvas");
    auto box = scene.CreateUIObject("Box", canvas);
    auto name = scene.CreateUIObject("Name", box);
    host->ScriptKeyboard(720, 400);
    engine::LogCapture log;
    auto adjuster = TouchKeyboardAdjuster::Get(T(name), T(box));
    player.RunFrames(2);
    EXPECT_TRUE(log.ContainsText("TouchKeyboardAdjuster on \"Canvas/Box/Name\": there is no UI camera"));
    EXPECT_FLOAT_EQ(box->transform().localPosition().y, 0.0f);
}

TEST_F(KeyboardAdjuster, ScriptsAttachItWithGet) {
    Build(kTablet);
    // The Lua state is local to the test, so it closes before TearDown clears the scene its
    // globals refer to.
    engine::script::LuaState lua;
    engine::BindScene(lua);
    engine::ui::BindUI(lua);
    Framework::BindUI(lua);
    // Push leaves the value on the Lua stack and lua_setglobal pops it, so the stack is level
    // again before the next one.
    engine::script::Push(lua.L(), T(field));
    lua_setglobal(lua.L(), "field");
    engine::script::Push(lua.L(), T(panel));
    lua_setglobal(lua.L(), "panel");
    host->ScriptKeyboard(1536, 600);
    lua.DoString(R"lua(
        adjuster = Framework.TouchKeyboardAdjuster.Get(field, panel)
        assert(Framework.TouchKeyboardAdjuster.Get(field, field.parent.parent) == adjuster)
        assert(adjuster:GetKeyboardHeight() == 600)
        assert(adjuster.offsetY == 156)
        adjuster.offsetY = 200
        assert(field.gameObject:GetComponent("TouchKeyboardAdjuster") == adjuster)
    )lua", "=test");
    player.RunFrame();
    // edge = 600 / 1.6 - 480 = -105; y = -105 + 200 = 95; the panel moves by 95 - (-250).
    EXPECT_NEAR(PanelY(), 20.0f + 345.0f, 0.02f);
    // The global adjuster survives from the first chunk, and setting enabled from Lua restores the
    // panel at once, without a frame.
    lua.DoString("adjuster.enabled = false", "=test");
    EXPECT_FLOAT_EQ(PanelY(), 20.0f);
}

}  // namespace
