// The armature from a Lua script: playing by name, play times, stopping, flips and time scale,
// the loop and completion events (with and without a call object, removed again), the
// component kind, and a warning for an animation the armature does not have.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "engine/log/Log.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/BindingsSkeletal.h"
#include "engine/skeletal/SkeletonFile.h"
#include "engine/skeletal/World.h"
#include "engine/ui/Bindings.h"

namespace engine::skeletal {
namespace {

// Drives an armature through its Lua binding and checks the outcome from both sides. C++ builds
// the scene, parses the skeleton and calls the script's global functions by name. The script
// starts playback and appends each event it hears to a global list. C++ then advances the world in
// fixed steps and reads that list back as text through Global. Bindings must be in place before
// the script text runs, and Start must come before the time steps, since it registers the
// listeners and sets the speed.
const char* kBird = R"({"name": "Bird", "frameRate": 10, "armature": [{"name": "Bird",
    "bone": [{"name": "root"}, {"name": "wing", "parent": "root"}],
    "animation": [{"name": "flap", "duration": 10, "playTimes": 2,
                   "bone": [{"name": "wing", "translateFrame": [{"duration": 10, "tweenEasing": 0, "y": 0}, {"duration": 0, "y": -10}]}]},
                  {"name": "glide", "duration": 5, "playTimes": 0}]}]})";

// The listeners are locals, while events, names and the three functions are globals, because C++
// reaches them by name. The recorder is passed as a third argument on adding and again on
// removing, and arrives as self in OnComplete, which is how "rec" gets into the recorded text.
const char* kScript = R"lua(
events = {}
local recorder = { name = "rec" }
function recorder:OnComplete(type, e) events[#events + 1] = self.name .. " " .. type .. ":" .. e.animationName end
local function onLoop(type, e) events[#events + 1] = type .. ":" .. e.animationName .. ":" .. e.armature.armatureName end
function Start(arm)
  assert(arm.gameObject:GetComponent("Armature") == arm, "the component kind finds it")
  arm:AddEventListener(Engine.Skeletal.EventObject.LOOP_COMPLETE, onLoop)
  arm:AddEventListener(Engine.Skeletal.EventObject.COMPLETE, recorder.OnComplete, recorder)
  assert(arm:HasEventListener("complete"))
  assert(arm:Play("flap"))
  arm.timeScale = 2
  arm.flipX = true
  names = table.concat({ arm.animationNames[0], arm.animationNames[1] }, ",")
end
function Missing(arm) assert(arm:Play("dance") == false) end
function Quiet(arm)
  arm:RemoveEventListener("loopComplete", onLoop)
  arm:RemoveEventListener("complete", recorder.OnComplete, recorder)
  assert(not arm:HasEventListener("complete"))
  arm:Play("glide")
  arm:Stop()
  assert(not arm.isPlaying)
end
)lua";

// Takes any Lua expression, not just a variable name: it is pasted into tostring() and the result
// parked in the global __s. Numbers therefore come back as text, so "#events" gives "0" for an
// empty list.
std::string Global(engine::script::LuaState& lua, const char* name) {
    lua.DoString(std::string("__s = tostring(") + name + ")");
    lua_getglobal(lua.L(), "__s");
    // The pointer belongs to Lua, so the text is copied before the value is popped.
    std::string s = lua_tostring(lua.L(), -1);
    lua_pop(lua.L(), 1);
    return s;
}

TEST(ArmatureScriptTest, ScriptsPlayStopFlipScaleAndHearLoopsAndCompletion) {
    Scene scene;
    // Declared after the scene, so it is destroyed before the scene that holds its dispatcher.
    World world(scene.CreateObject("Starter")->AddComponent<EventDispatcher>());
    auto arm = scene.CreateObject("Bird")->AddComponent<Armature>();
    arm->Setup(SkeletonFile::Parse(std::string_view(kBird)));
    engine::script::LuaState lua;
    engine::BindScene(lua);
    engine::ui::BindUI(lua);
    BindSkeletal(lua);
    lua.DoString(kScript);
    lua.Call("Start", arm);
    EXPECT_TRUE(arm->isPlaying());
    EXPECT_TRUE(arm->flipX());
    EXPECT_FLOAT_EQ(arm->timeScale(), 2.0f);
    EXPECT_EQ(Global(lua, "names"), "flap,glide");

    world.AdvanceTime(0.25f);  // 0.5 s of the animation at twice the speed
    EXPECT_NEAR(arm->pose().bones[1].y, -5.0f, 1e-3f);
    // Now at 1.0 s, the end of the first of two plays: a loop event, but no completion yet.
    world.AdvanceTime(0.25f);
    EXPECT_EQ(Global(lua, "table.concat(events, '|')"), "loopComplete:flap:Bird");
    // At 2.0 s the second play ends, giving its loop event first and the completion after it.
    world.AdvanceTime(0.5f);
    EXPECT_EQ(Global(lua, "table.concat(events, '|')"), "loopComplete:flap:Bird|loopComplete:flap:Bird|rec complete:flap");
    EXPECT_TRUE(arm->isCompleted());

    LogCapture log;
    lua.Call("Missing", arm);
    EXPECT_TRUE(log.Contains(LogType::Warning, "armature \"Bird\" on \"Bird\": no animation \"dance\""));

    // Emptied here so that the count at the end covers just what follows the removal.
    lua.DoString("events = {}");
    lua.Call("Quiet", arm);
    EXPECT_FALSE(arm->isPlaying());
    arm->Play("flap", 1);
    // Two seconds run well past the 1 s single play, so listeners still attached would have
    // recorded its end.
    world.AdvanceTime(2.0f);
    EXPECT_EQ(Global(lua, "#events"), "0") << "removed listeners hear nothing";
}

}  // namespace
}  // namespace engine::skeletal
