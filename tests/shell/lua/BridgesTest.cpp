// The component bridges from a real Lua state on the frame loop (simulated clock): lifecycle
// listeners at the start before the first frame and at the destruction of their object (not
// once the Lua host is gone), the 2D contact callbacks of Physic2D2Lua, the prepared nodes of
// TransformNode2Lua and FindBoneByIndex (following the bones of a moving armature), and Layer.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/physics/BindingsPhysics.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/SkeletonFile.h"
#include "engine/skeletal/World.h"
#include "engine/ui/Bindings.h"
#include "shell/lua/BindingsBridges.h"
#include "shell/lua/FindBoneByIndex.h"
#include "shell/lua/LifecycleTrigger.h"
#include "shell/lua/Layer.h"
#include "shell/lua/LuaManager.h"
#include "shell/lua/Physic2D2Lua.h"
#include "shell/lua/TransformNode2Lua.h"

namespace {

using namespace engine;

// Each test gets a Lua state with the scene, UI, physics and bridge bindings, and a host object
// carrying the LuaManager that destroy listeners depend on. Time and Physics2D are global, so they
// are reset before and after. TearDown drops the player before clearing the scene it was built on.
class BridgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        // One frame is 0.02 s of simulated time, matching the player's target rate, so distances
        // and frame counts below can be worked out by hand.
        Time::UseSimulatedClock(1.0 / 50.0);
        Physics2D::Reset();
        BindScene(lua);
        ui::BindUI(lua);
        BindPhysics(lua);
        Framework::BindBridges(lua);
        host = scene.CreateObject("Starter");
        luaHost = host->AddComponent<Framework::LuaManager>();
        player = std::make_unique<Player>(scene);
        player->SetTargetFrameRate(50);
        // table.concat takes only strings and numbers, so scripts wrap booleans in tostring before
        // recording them.
        lua.DoString("calls = {}; function record(...) calls[#calls + 1] = table.concat({...}, ' ') end");
    }
    void TearDown() override {
        player.reset();
        scene.Clear();
        Physics2D::Reset();
        Time::Reset();
    }
    // Joins the recorded calls with '|', or gives "" when there are none. The text is copied
    // before the pop, because Lua's pointer is only good while the value is on the stack.
    std::string Calls() {
        lua.DoString("__calls = table.concat(calls, '|')");
        lua_getglobal(lua.L(), "__calls");
        std::string s = lua_tostring(lua.L(), -1);
        lua_pop(lua.L(), 1);
        return s;
    }
    void ClearCalls() { lua.DoString("calls = {}"); }

    LogCapture log;
    // Declared before the scene, so it is destroyed after it: components holding Lua functions go
    // while the state still exists.
    script::LuaState lua;
    Scene scene;
    Ref<SceneObject> host;
    Ref<Framework::LuaManager> luaHost;
    std::unique_ptr<Player> player;
};

TEST_F(BridgesTest, LifecycleListenersStartBeforeTheFirstFrameAndGoWithTheirObject) {
    auto card = scene.CreateObject("Card");
    // A listener is identified by its function together with its target, so the second add with
    // other arguments does not replace the first, and "first" is what arrives. The argument table
    // is unpacked into the call, and the target is passed ahead of it as self; with a nil target
    // the tag comes first.
    lua.DoString(R"(
        function Attach(transform)
          local t = Framework.LifecycleTrigger.Get(transform)
          assert(Framework.LifecycleTrigger.Get(transform) == t, "one trigger per object")
          local view = { name = "view" }
          function view:OnStart(tag) record(self.name, "start", tag) end
          t:AddStartListener(view.OnStart, view, { "first" })
          t:AddStartListener(view.OnStart, view, { "again" })   -- the same pair: ignored
          t:AddStartListener(function() record("plain start") end)
          t:AddDestroyListener(function(tag) record("destroyed", tag) end, nil, { "card" })
          trigger = t
        end
        function Late() trigger:AddStartListener(function() record("late start") end) end
    )");
    lua.Call("Attach", Ref<Transform>(&card->transform()));
    EXPECT_EQ(Calls(), "") << "nothing before the frame";
    player->RunFrame();
    EXPECT_EQ(Calls(), "view start first|plain start") << "at the start, before the first frame, once each";
    auto trigger = card->GetComponent<Framework::LifecycleTrigger>();
    EXPECT_TRUE(trigger->startListeners().empty()) << "emptied after its pass";
    // The start pass has already run and happens once, so this listener waits for something that
    // does not come again.
    lua.Call("Late");
    player->RunFrames(2);
    EXPECT_EQ(Calls(), "view start first|plain start") << "added after the start: never called";
    ClearCalls();
    // Destroy only marks the object; the listener runs during the next frame, hence the empty list
    // right after it.
    Scene::Destroy(card);
    EXPECT_EQ(Calls(), "");
    player->RunFrame();
    EXPECT_EQ(Calls(), "destroyed card");
    player->RunFrames(2);
    EXPECT_EQ(Calls(), "destroyed card") << "once";
}

TEST_F(BridgesTest, NoDestroyListenerRunsOnceTheLuaHostIsGoneAndErrorsEndThePass) {
    // Both ways a pass can end early are covered. On A the second of three listeners raises, so a3
    // is skipped, the error is logged and the list keeps its 3 entries. On B the first listener
    // removes the second while the pass is running, so the pass stops with a message after b1. The
    // failure on A does not keep B from starting.
    auto a = scene.CreateObject("A");
    auto b = scene.CreateObject("B");
    lua.DoString(R"(
        function Attach(ta, tb)
          local ea = Framework.LifecycleTrigger.Get(ta)
          ea:AddStartListener(function() record("a1") end)
          ea:AddStartListener(function() error("broken listener") end)
          ea:AddStartListener(function() record("a3") end)
          Framework.LifecycleTrigger.Get(tb):AddDestroyListener(function() record("b destroyed") end)
          -- A listener that takes the later ones away: the pass stops at the gap.
          local eb = Framework.LifecycleTrigger.Get(tb)
          local second = function() record("never") end
          eb:AddStartListener(function() eb:RemoveStartListener(second); record("b1") end)
          eb:AddStartListener(second)
        end
    )");
    lua.Call("Attach", Ref<Transform>(&a->transform()), Ref<Transform>(&b->transform()));
    player->RunFrame();
    EXPECT_EQ(Calls(), "a1|b1");
    EXPECT_TRUE(log.ContainsText("broken listener"));
    EXPECT_TRUE(log.ContainsText("LifecycleTrigger: the start listeners were removed during their pass"));
    EXPECT_EQ(a->GetComponent<Framework::LifecycleTrigger>()->startListeners().size(), 3u) << "a failed pass keeps its list";
    // The app shuts down: the Lua host first, then the rest.
    Scene::DestroyImmediate(host);
    // B has a destroy listener that would add "b destroyed", but the host with the LuaManager has
    // just gone, so it stays silent.
    Scene::DestroyImmediate(b);
    EXPECT_EQ(Calls(), "a1|b1") << "no Lua after the host has gone";
}

TEST_F(BridgesTest, Physic2D2LuaPassesContactsToTheFunctionsAssigned) {
    // The trigger zone keeps its default position, the wall stands at x = 3 and the ball starts at
    // x = -2. Without gravity it moves along x only, at 5 units per second or 0.1 per frame.
    auto zone = scene.CreateObject("Zone");
    zone->AddComponent<BoxCollider2D>()->SetIsTrigger(true);
    auto bridge = zone->AddComponent<Framework::Physic2D2Lua>();
    auto wall = scene.CreateObject("Wall");
    wall->transform().SetPosition({3.0f, 0.0f, 0.0f});
    wall->AddComponent<BoxCollider2D>();
    auto wallBridge = wall->AddComponent<Framework::Physic2D2Lua>();
    auto ball = scene.CreateObject("Ball");
    ball->transform().SetPosition({-2.0f, 0.0f, 0.0f});
    auto rb = ball->AddComponent<Rigidbody2D>();
    rb->SetGravityScale(0.0f);
    rb->SetVelocity({5.0f, 0.0f});
    ball->AddComponent<CircleCollider2D>()->SetRadius(0.25f);

    // 16 frames take the ball from -2 to about -0.4, which overlaps the zone. The touching count
    // below shows that the contact is real, so the silence comes from the unassigned functions.
    player->RunFrames(16);  // into the zone with no callbacks: nothing happens
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Physics2D::stats().touching, 1u);
    // Moves the ball back and runs a frame so that this exit happens before any function is
    // assigned; otherwise the list below would begin with a stray exit.
    ball->transform().SetPosition({-2.0f, 0.0f, 0.0f});
    player->RunFrame();  // out again, still unheard
    rb->SetVelocity({5.0f, 0.0f});
    // Stay calls are counted instead of recorded, since they come repeatedly and would flood the
    // list. The field for collisions on the zone stays nil, as nothing assigned it.
    lua.DoString(R"(
        function Listen(zoneBridge, wallBridge)
          zoneBridge.onTriggerEnter2D = function(other) record("enter", other.gameObject.name) end
          zoneBridge.onTriggerExit2D = function(other) record("exit", other.gameObject.name) end
          stays = 0
          zoneBridge.onTriggerStay2D = function(other) stays = stays + 1 end
          wallBridge.onCollisionEnter2D = function(c)
            record("hit", c.collider.gameObject.name, c.otherCollider.gameObject.name, tostring(c.contactCount > 0),
                   string.format("%.0f", c:GetContact(0).normal.x))
          end
          assert(type(zoneBridge.onTriggerEnter2D) == "function", "the field reads back")
          assert(zoneBridge.onCollisionEnter2D == nil)
        end
        function Quiet(zoneBridge) zoneBridge.onTriggerEnter2D = nil end
    )");
    lua.Call("Listen", bridge, wallBridge);
    player->RunFrames(60);
    // 60 frames would carry the ball 6 units, to x = 4, so it crosses the zone and meets the wall
    // at 3. Seen from the wall's bridge, collider is the ball and otherCollider the wall; the
    // normal of -1 points back along the ball's path.
    EXPECT_EQ(Calls(), "enter Ball|exit Ball|hit Ball Wall true -1");
    lua.DoString("__n = stays");
    lua_getglobal(lua.L(), "__n");
    EXPECT_GT(lua_tonumber(lua.L(), -1), 3.0);
    lua_pop(lua.L(), 1);
    lua.Call("Quiet", bridge);
    // Assigning nil in Lua empties the C++ function as well, so it tests as false.
    EXPECT_FALSE(bridge->onTriggerEnter2D);
}

TEST_F(BridgesTest, PreparedNodesByIndexAndBonesFollowedAsTheArmatureMoves) {
    // Done before the template is parsed and instantiated, because its JSON names the component
    // type "TransformNode2Lua".
    Framework::TransformNode2Lua::RegisterTemplateComponents();
    auto tpl = ObjectTemplate::Parse(R"({"root": {"name": "Card",
        "components": [{"type": "TransformNode2Lua", "TransformList": ["Face/Eye", ".", "Missing"]}],
        "children": [{"name": "Face", "children": [{"name": "Eye"}]}]}})", "Card.prefab");
    auto card = tpl->Instantiate();
    auto nodes = card->GetComponent<Framework::TransformNode2Lua>();
    // Indices count from 0. The path "." is the object itself, and "Missing" keeps its slot
    // although it is not found, so the list has 3 entries and 3 is the first index outside. The
    // match cuts the message out of the error, or records the full text when it differs.
    lua.DoString(R"(
        function Read(nodes)
          record(nodes:GetTransformByIndex(0).gameObject.name, nodes:GetTransformByIndex(1).gameObject.name)
          local ok, err = pcall(function() return nodes:GetTransformByIndex(3) end)
          record(tostring(ok), tostring(err):match("index 3 is outside the list of 3 nodes") or tostring(err))
        end
    )");
    lua.Call("Read", nodes);
    EXPECT_EQ(Calls(), "Eye Card|false index 3 is outside the list of 3 nodes");
    EXPECT_TRUE(log.ContainsText("TransformNode2Lua on \"Card\": no node \"Missing\" below it"));

    // An armature whose "arm" bone swings 0° -> 90° over a second, 100 units out (1 world unit).
    skeletal::World world(host->AddComponent<skeletal::EventDispatcher>());
    auto doll = scene.CreateObject("Doll");
    auto arm = doll->AddComponent<skeletal::Armature>();
    arm->Setup(skeletal::SkeletonFile::Parse(std::string_view(R"({"name": "d", "frameRate": 10, "armature": [{"name": "d",
        "bone": [{"name": "root"}, {"name": "arm", "parent": "root", "transform": {"x": 100}}],
        "animation": [{"name": "swing", "duration": 10, "bone": [{"name": "arm",
          "rotateFrame": [{"duration": 10, "tweenEasing": 0, "rotate": 0}, {"duration": 0, "rotate": 90}]}]}]}]})")));
    auto bones = doll->AddComponent<Framework::FindBoneByIndex>();
    // "tail" is not in the armature: it is logged, and "arm" is still followed at index 0.
    bones->FollowBones({"arm", "tail"});
    ASSERT_TRUE(arm->Play("swing"));
    // The swing lasts 10 frames at 10 per second, so 0.5 s is halfway through the even tween from
    // 0 to 90, which is 45 degrees. A frame is then run before the follower is read.
    world.AdvanceTime(0.5f);
    player->RunFrame();
    auto follower = bones->GetTransformByIndex(0);
    EXPECT_EQ(follower->gameObject().name(), "arm");
    EXPECT_EQ(follower->parent().Get(), &doll->transform());
    // The bone sits 100 skeleton units out, which is 1 world unit, measured from the doll because
    // the follower is its direct child.
    EXPECT_NEAR(follower->localPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(follower->localPosition().y, 0.0f, 1e-4f);
    EXPECT_NEAR(follower->localRotation(), -45.0f, 1e-3f) << "skeleton angles turn clockwise on screen";
    EXPECT_TRUE(log.ContainsText("FindBoneByIndex on \"Doll\": the armature \"d\" has no bone \"tail\""));
}

TEST_F(BridgesTest, LayerGivesTheRenderLayersAndTheProjectsSortingLayers) {
    lua.DoString(R"(
        local L = Framework.Layer
        assert(L() ~= nil, "constructible")
        record(L.Default, L.UI, L.DefaultMask, L.UIMask, L.SortingLayer_Default, L.SortingLayer_UI, L.SortingLayer_SceneMovie)
    )");
    // A mask is 1 shifted by the layer number: layer 0 gives 1 and layer 5 gives 32. The last
    // three numbers are the sorting layers, and the check below makes sure that none of them was
    // reported as unknown to the project.
    EXPECT_EQ(Calls(), "0 5 1 32 0 1 2");
    EXPECT_FALSE(log.ContainsText("is not one of the project's"));
}

}  // namespace
