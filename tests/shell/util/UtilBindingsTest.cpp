// The helpers as scripts call them, through the app's own registration.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/BindingsTime.h"
#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/render/BindingsRender.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/BindingsScene.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "engine/tween/BindingsTween.h"
#include "engine/tween/Tweens.h"
#include "shell/util/BindingsUtil.h"

namespace {

using engine::Vector3;

// Gives each test its own Lua state, scene and player, with the engine and shell bindings
// registered in that state. Scripts reach the node through the global go and the C++ checks reach
// the same node through obj, so a call made on one side is verified on the other.
class UtilBindings : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulated clock moves on 1/30 s a frame, so frame counts stand for fixed spans: 3
        // frames are 0.1 s and 30 frames are 1 s.
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        engine::BindTime(lua);
        engine::BindScene(lua);
        engine::BindTweens(lua);
        engine::BindRender(lua);
        Framework::BindUtil(lua);
        player = std::make_unique<engine::Player>(scene);
        // One frame passes before a test creates a tween, so the frames a test counts come after
        // the player's first.
        player->RunFrame();
        obj = scene.CreateObject("Node");
        engine::script::Stack<engine::Ref<engine::SceneObject>>::Push(lua.L(), obj);
        lua_setglobal(lua.L(), "go");
    }
    void TearDown() override {
        // Tweens are reached through static calls and not owned by the fixture, so they are killed
        // here, before the player and the scene go.
        engine::Tweens::KillAll();
        engine::Tweens::Update(0, 0);
        player.reset();
        scene.Clear();
        engine::Time::Reset();
    }
    // Evaluates one Lua expression and returns it as text. The tostring call makes nil and
    // booleans readable, for which lua_tostring alone would give a null pointer.
    std::string Text(const std::string& expr) {
        lua.DoString("__r = tostring(" + expr + ")");
        lua_getglobal(lua.L(), "__r");
        std::string s = lua_tostring(lua.L(), -1);
        lua_pop(lua.L(), 1);
        return s;
    }

    // Declared first and so destroyed last, after obj, player and scene.
    engine::script::LuaState lua;
    engine::Scene scene;
    std::unique_ptr<engine::Player> player;
    engine::Ref<engine::SceneObject> obj;
};

TEST_F(UtilBindings, TweenUtilToCallsTheFunctionWithTheCallObjectFirst) {
    lua.DoString(R"(
        calls, selfs = {}, {}
        local owner = { name = "owner" }
        plain = Framework.TweenUtil.To(0, 10, 1, function(o, v) calls[#calls + 1] = v; selfs[#selfs + 1] = tostring(o) end, nil)
        withSelf = Framework.TweenUtil.To(5, 0, 0.1, function(o, v) owner.last = v; owner.seen = o == owner end, owner)
        ownerRef = owner
        plain:SetEase(Engine.Ease.Linear)
    )");
    // The function is expected once per frame, so the 1 s tween makes 30 calls, while the 0.1 s
    // one is over after 3.
    player->RunFrames(30);
    EXPECT_EQ(Text("#calls"), "30");
    // The script keeps the call object as text because storing nil would add no entry to selfs.
    EXPECT_EQ(Text("selfs[1]"), "nil");
    EXPECT_EQ(Text("calls[1] < calls[2] and calls[29] < calls[30]"), "true");
    EXPECT_EQ(Text("calls[30]"), "10");
    EXPECT_EQ(Text("ownerRef.last"), "0");
    EXPECT_EQ(Text("ownerRef.seen"), "true");
    EXPECT_EQ(Text("plain:IsComplete()"), "true");
    // The call object may be left out altogether.
    lua.DoString("n = 0 Framework.TweenUtil.To(0, 1, 0.1, function(o, v) if o == nil then n = n + 1 end end)");
    player->RunFrames(3);
    EXPECT_EQ(Text("n"), "3");
}

TEST_F(UtilBindings, TransformBezierAndColourFromAScript) {
    lua.DoString(R"(
        local t = go.transform
        local U = Framework.TransformUtil
        sprite = Framework.SceneObjectUtil.AddComponent(go, Engine.SpriteRenderer)
        again = Framework.SceneObjectUtil.AddComponent(go, "Engine.SpriteRenderer")
        same = sprite == again
        U.SetScale(t, -2, 1, 1)
        s = U.GetScale(t)
        flipped = sprite.flipX
        U.ReverseScaleX(t)
        U.SetPosition(t, 1, 2, 3)
        U.SetPositionY(t, 9)
        Framework.ColorUtil.SetColor(sprite, 0.25, 0.5, 0.75, 1)
        p = Framework.BezierUtil.CalcBezierPoint(Engine.Vector3(0, 0, 0), Engine.Vector3(1, 2, 0), Engine.Vector3(4, 0, 0), 0.5)
        move = Framework.TweenUtil.BezierTo2(t, Engine.Vector3(5, 5, 0), Engine.Vector3(10, 0, 0), 0.1):SetEase(Engine.Ease.Linear)
    )");
    EXPECT_EQ(Text("same"), "true");
    EXPECT_EQ(Text("s.x .. ',' .. s.y"), "-2,1");
    // Read in the script right after SetScale with x = -2. ReverseScaleX then turns the sign round
    // again, hence the false below.
    EXPECT_EQ(Text("flipped"), "true");
    EXPECT_EQ(Text("sprite.flipX"), "false");
    // 0.25 * (0, 0) + 0.5 * (1, 2) + 0.25 * (4, 0) = (1.5, 1).
    EXPECT_EQ(Text("p.x .. ',' .. p.y"), "1.5,1");
    auto sprite = obj->GetComponent<engine::SpriteRenderer>();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(obj->GetComponents<engine::SpriteRenderer>().size(), 1u);
    EXPECT_EQ(sprite->color(), (engine::Color{0.25f, 0.5f, 0.75f, 1}));
    // SetPositionY replaced y alone, and the tween made in the same script has not moved the node
    // yet, as no frame has run since.
    EXPECT_EQ(obj->transform().position(), (Vector3{1, 9, 3}));
    player->RunFrames(3);
    EXPECT_EQ(obj->transform().position(), (Vector3{10, 0, 0}));
}

TEST_F(UtilBindings, AddComponentNamesItsBadArguments) {
    try {
        lua.DoString("Framework.SceneObjectUtil.AddComponent(go, {})");
        FAIL() << "no error";
    } catch (const engine::script::LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("bad argument #2 to 'AddComponent'"), std::string::npos) << e.what();
    }
    try {
        lua.DoString("Framework.SceneObjectUtil.AddComponent(nil, Engine.TextMesh)");
        FAIL() << "no error";
    } catch (const engine::script::LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("bad argument #1 to 'AddComponent'"), std::string::npos) << e.what();
    }
    // The same Lua state goes on working after the two caught errors.
    lua.DoString("text = Framework.SceneObjectUtil.AddComponent(go, Engine.TextMesh) text.text = 'hi'");
    auto text = obj->GetComponent<engine::TextMesh>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "hi");
    lua.DoString("Framework.SceneObjectUtil.SetTag(go, 'Hero', true) Framework.SceneObjectUtil.SetLayer(go, 4, false)");
    EXPECT_EQ(obj->tag(), "Hero");
    EXPECT_EQ(obj->layer(), 4);
}

}  // namespace
