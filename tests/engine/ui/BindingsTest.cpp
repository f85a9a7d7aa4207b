// The UI, screen and input classes seen from Lua.
#include "UIFixture.h"
#include "engine/loop/Player.h"
#include "engine/scene/BindingsScene.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "engine/scene/BindingsRef.h"
#include "engine/ui/Bindings.h"

namespace {

using namespace uitest;

class UIBindings : public UITest {
protected:
    // The base fixture is set up first, then scene types and UI types are bound, so scripts can
    // reach both.
    void SetUp() override {
        UITest::SetUp();
        BindScene(lua);
        ui::BindUI(lua);
    }
    // Works for the types that script::Push accepts. Push must leave exactly one value on the
    // stack, since lua_setglobal pops one.
    template <class T>
    void SetGlobal(const char* name, const T& value) {
        script::Push(lua.L(), value);
        lua_setglobal(lua.L(), name);
    }
    // Goes through a global since DoString hands back no value here. Booleans and nil read as 0,
    // so conditions need "and 1 or 0".
    double Number(const char* expr) {
        lua.DoString(std::string("__r = ") + expr);
        lua_getglobal(lua.L(), "__r");
        double v = lua_tonumber(lua.L(), -1);
        lua_pop(lua.L(), 1);
        return v;
    }
    // As a member of the derived class it is destroyed before the members of the base fixture, but
    // after TearDown has run.
    script::LuaState lua;
};

TEST_F(UIBindings, ScriptsTapAButtonThroughInjectedInput) {
    Time::UseSimulatedClock(1.0 / 30);
    // Made after the switch to the simulated clock, and local, so it is gone before the fixture
    // and its scene are torn down.
    Player player(scene);
    auto canvas = MakeCanvas();
    MakeEventSystem();
    auto img = MakeImage("Btn", Ref<SceneObject>(&canvas->gameObject()), {200, 80});
    auto btn = img->gameObject().AddComponent<Button>();
    SetGlobal("obj", Ref<SceneObject>(&img->gameObject()));
    lua.DoString(R"lua(
        clicks = 0
        local button = obj:GetComponent("Button")
        button.onClick:AddListener(function() clicks = clicks + 1 end)
        Engine.Input.Tap(Engine.Screen.width / 2, Engine.Screen.height / 2)
    )lua");
    // Injected input is handled by the frame loop, not inside the Tap call, so the click is
    // counted only once frames have run.
    player.RunFrames(3);
    EXPECT_EQ(Number("clicks"), 1);
    lua.DoString("obj:GetComponent('Button').interactable = false; Engine.Input.Tap(960, 540, 4)");
    player.RunFrames(3);
    // The second tap hits the same spot, the middle of a 1920 by 1080 screen, but the button is no
    // longer interactable; the count stays at 1 instead of going to 2.
    EXPECT_EQ(Number("clicks"), 1);
}

TEST_F(UIBindings, ScriptsSetTextsImagesAndLayout) {
    auto canvas = MakeCanvas();
    auto label = MakeRect("Label", Ref<SceneObject>(&canvas->gameObject()), {300, 60})->AddComponent<Text>();
    auto bar = MakeImage("Bar", Ref<SceneObject>(&canvas->gameObject()), {600, 24});
    SetGlobal("label", label);
    SetGlobal("bar", bar);
    lua.DoString(R"lua(
        label.text = "66%"
        label.color = Engine.Color(1, 0.5, 0, 1)
        label.alignment = Engine.TextAnchor.MiddleCenter
        bar.type = Engine.Image.Type.Filled
        bar.fillMethod = Engine.Image.FillMethod.Horizontal
        bar.fillAmount = 0.6666667
        local rt = bar.rectTransform
        rt.anchoredPosition = Engine.Vector2(0, -220)
        width = rt.rect.width
        corners = #rt:GetWorldCorners()
    )lua");
    // The values are read back through the C++ objects, which shows that the script changed the
    // components themselves and not copies held in Lua.
    EXPECT_EQ(label->text(), "66%");
    EXPECT_FLOAT_EQ(label->color().g, 0.5f);
    EXPECT_EQ(label->alignment(), TextAnchor::MiddleCenter);
    EXPECT_EQ(bar->type(), Image::Type::Filled);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.6666667f);
    EXPECT_EQ(bar->rectTransform()->anchoredPosition(), (Vector2{0, -220}));
    // The script stored the width in a global after moving the bar, so this also shows that a new
    // anchored position leaves the size of 600 alone.
    EXPECT_EQ(Number("width"), 600);
    EXPECT_EQ(Number("corners"), 4);
}

TEST_F(UIBindings, ScriptsReadKeysScreenAndTouches) {
    Screen::SetResolution(2400, 1080);
    lua.DoString(R"lua(
        Engine.Input.PressKey("escape")
        Engine.Input.InjectTouch(3, Engine.TouchPhase.Began, 10, 20)
    )lua");
    // Injected events are queued until a frame begins; this call makes the key press and the touch
    // visible to the queries below.
    Input::BeginFrame();
    EXPECT_EQ(Number("(Engine.Input.GetKeyDown('escape') and 1 or 0)"), 1);
    // The key can be named by string or by enum value, and both have to reach the same key.
    EXPECT_EQ(Number("(Engine.Input.GetKeyDown(Engine.KeyCode.Escape) and 1 or 0)"), 1);
    EXPECT_EQ(Number("Engine.Input.touchCount"), 1);
    // GetTouch takes the position in the list of current touches, not the finger id: index 0 is
    // the only touch, and its id is 3.
    EXPECT_EQ(Number("Engine.Input.GetTouch(0).fingerId"), 3);
    // The mouse position follows the injected touch, so scripts that read only the mouse work with
    // touch input.
    EXPECT_EQ(Number("Engine.Input.mousePosition.y"), 20);
    EXPECT_EQ(Number("Engine.Screen.width"), 2400);
    // PressKey covers a press and a release: down is seen in the first frame and up in the one
    // after.
    Input::BeginFrame();
    EXPECT_EQ(Number("(Engine.Input.GetKeyUp('escape') and 1 or 0)"), 1);
    // An unknown key name raises a script error instead of reading as a key that is not pressed,
    // so a misspelt name does not go unnoticed.
    EXPECT_THROW(lua.DoString("Engine.Input.GetKey('warp')"), script::LuaError);
}

}  // namespace
