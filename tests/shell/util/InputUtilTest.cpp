// InputUtil and the UI colour setters, on the engine's input state and UI graphics.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/BindingsTime.h"
#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/BindingsScene.h"
#include "engine/script/LuaState.h"
#include "engine/tween/BindingsTween.h"
#include "engine/render/BindingsRender.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/Text.h"
#include "shell/util/BindingsUtil.h"
#include "shell/util/ColorUtil.h"
#include "shell/util/InputUtil.h"

namespace {

using engine::Input;
using engine::KeyCode;
using engine::Vector2;
using engine::Vector3;
using Framework::InputUtil;

// Input and Time are reached through static calls and keep their state between tests, so both are
// reset before and after each one. Every test starts after one frame has run on a simulated clock
// with steps of 1/30 second, independent of real time.
class InputUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        Input::Reset();
        player = std::make_unique<engine::Player>(scene);
        player->RunFrame();
    }
    // The player was built on the scene, so it is destroyed before the scene is cleared.
    void TearDown() override {
        Input::Reset();
        player.reset();
        scene.Clear();
        engine::Time::Reset();
    }
    engine::Scene scene;
    std::unique_ptr<engine::Player> player;
};

TEST_F(InputUtilTest, MouseAndKeysOfTheCurrentFrame) {
    // With the simulation off, the mouse state comes from the injected mouse events alone.
    Input::SetSimulateMouseWithTouches(false);
    Input::InjectMouseMove({120, 45});
    Input::InjectMouseButton(0, true);
    Input::InjectKey(KeyCode::Space, true);
    // Injected events are read after BeginFrame, which opens the frame they belong to. Down and Up
    // hold for that one frame, while GetMouseButton follows the held state.
    Input::BeginFrame();
    EXPECT_TRUE(InputUtil::GetMouseButton(0));
    EXPECT_TRUE(InputUtil::GetMouseButtonDown(0));
    EXPECT_FALSE(InputUtil::GetMouseButtonUp(0));
    EXPECT_FALSE(InputUtil::GetMouseButton(1));
    EXPECT_TRUE(InputUtil::GetKeyDown(KeyCode::Space));
    EXPECT_FALSE(InputUtil::GetKeyDown(KeyCode::A));
    EXPECT_EQ(InputUtil::GetMousePosition(), (Vector3{120, 45, 0}));
    Input::InjectMouseButton(0, false);
    // Only the button release was injected since the last frame, so the button's Down gives way to
    // Up.
    Input::BeginFrame();
    EXPECT_FALSE(InputUtil::GetMouseButton(0));
    EXPECT_FALSE(InputUtil::GetMouseButtonDown(0));
    EXPECT_TRUE(InputUtil::GetMouseButtonUp(0));
    EXPECT_FALSE(InputUtil::GetKeyDown(KeyCode::Space));  // still held, but not new
}

TEST_F(InputUtilTest, TouchesAndAxes) {
    EXPECT_EQ(InputUtil::GetTouchCount(), 0);
    EXPECT_TRUE(InputUtil::GetTouches().empty());
    EXPECT_THROW(InputUtil::GetTouch(0), engine::IndexError);
    Input::InjectTouch(3, engine::TouchPhase::Began, {10, 20});
    Input::InjectTouch(4, engine::TouchPhase::Began, {30, 40});
    Input::BeginFrame();
    ASSERT_EQ(InputUtil::GetTouchCount(), 2);
    EXPECT_EQ(InputUtil::GetTouches().size(), 2u);
    // The argument is a position in the touch list, not a finger id: index 1 returns the second
    // touch, whose id is 4.
    EXPECT_EQ(InputUtil::GetTouch(1).fingerId, 4);
    EXPECT_EQ(InputUtil::GetTouch(1).position, (Vector2{30, 40}));
    EXPECT_THROW(InputUtil::GetTouch(2), engine::IndexError);
    EXPECT_THROW(InputUtil::GetTouch(-1), engine::IndexError);

    Input::InjectKey(KeyCode::RightArrow, true);
    // One frame with the arrow held already gives the full 1.0, so the axis does not ramp up over
    // several frames.
    Input::BeginFrame();
    EXPECT_EQ(InputUtil::GetAxis("Horizontal"), 1.0f);
    EXPECT_EQ(InputUtil::GetAxis("Vertical"), 0.0f);
    // An unknown axis name raises instead of reading as 0, which would look like an idle axis.
    EXPECT_THROW(InputUtil::GetAxis("Jump sideways"), engine::ArgumentError);
}

TEST_F(InputUtilTest, ColourOfUiImagesAndTexts) {
    auto obj = scene.CreateUIObject("Label");
    auto image = obj->AddComponent<engine::Image>();
    auto other = scene.CreateUIObject("Text");
    auto text = other->AddComponent<engine::Text>();
    // These components have exact float values, so the comparisons below can use plain equality.
    Framework::ColorUtil::SetColor(*image, 0.5f, 0.25f, 1, 0.75f);
    Framework::ColorUtil::SetColor(*text, 0, 1, 0, 1);
    EXPECT_EQ(image->color(), (engine::Color{0.5f, 0.25f, 1, 0.75f}));
    EXPECT_EQ(text->color(), (engine::Color{0, 1, 0, 1}));
}

TEST_F(InputUtilTest, FromAScript) {
    engine::script::LuaState lua;
    // The bindings have to be in place before the script runs, as it looks up names under Engine
    // and Framework.
    engine::BindTime(lua);
    engine::BindScene(lua);
    engine::ui::BindUI(lua);
    engine::BindTweens(lua);
    engine::BindRender(lua);
    Framework::BindUtil(lua);
    auto obj = scene.CreateUIObject("Node");
    // Push leaves the object on the Lua stack, and lua_setglobal pops it and names it go, so the
    // stack ends up balanced.
    engine::script::Stack<engine::Ref<engine::SceneObject>>::Push(lua.L(), obj);
    lua_setglobal(lua.L(), "go");

    Input::SetSimulateMouseWithTouches(false);
    Input::InjectMouseMove({7, 8});
    Input::InjectKey(KeyCode::Escape, true);
    Input::BeginFrame();
    // The results are globals on purpose: the next DoString is a separate chunk and cannot see
    // this one's locals. That is why spriteFound is worked out here, where the local sprite is
    // still visible.
    lua.DoString(R"(
        local I = Framework.InputUtil
        pos = I.GetMousePosition()
        back = I.GetKeyDown(Engine.KeyCode.Escape)
        count = I.GetTouchCount()
        touches = I.GetTouches()
        -- Kinds of other modules go by their class or their name to the object's own
        -- component lookup; a second call finds the first one.
        image = Framework.SceneObjectUtil.AddComponent(go, Engine.Image)
        same = Framework.SceneObjectUtil.AddComponent(go, "Image") == image
        Framework.ColorUtil.SetColor(image, 1, 0, 0, 1)
        local sprite = Framework.SceneObjectUtil.AddComponent(go, Engine.SpriteRenderer)
        spriteFound = go:GetComponent("SpriteRenderer") == sprite and go:GetComponent("Renderer") == sprite
    )");
    lua_State* L = lua.L();
    // Joining everything into one string lets a single comparison check all the values. It expects
    // whole coordinates to print as 7 and not 7.0, so it also depends on how Lua formats numbers.
    lua.DoString("r = pos.x .. ',' .. pos.y .. ',' .. pos.z .. ',' .. tostring(back) .. ',' .. count .. ',' .. #touches .. ',' .. "
                 "tostring(same) .. ',' .. tostring(spriteFound)");
    lua_getglobal(L, "r");
    EXPECT_STREQ(lua_tostring(L, -1), "7,8,0,true,0,0,true,true");
    lua_pop(L, 1);
    auto image = obj->GetComponent<engine::Image>();
    ASSERT_TRUE(image);
    // The script asked for the image twice, once by class and once by name, and only one component
    // may exist.
    EXPECT_EQ(obj->GetComponents<engine::Image>().size(), 1u);
    EXPECT_EQ(image->color(), (engine::Color{1, 0, 0, 1}));
    // The error raised inside the script has to reach C++ as an exception; its type is left open.
    EXPECT_ANY_THROW(lua.DoString("Framework.SceneObjectUtil.AddComponent(go, 'NoSuchThing')"));
}

}  // namespace
