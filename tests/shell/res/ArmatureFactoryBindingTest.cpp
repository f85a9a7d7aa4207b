// Tovik.ArmatureFactory and Framework.TovikShaderUtils as scripts see them, on a real Lua
// state with frames on the simulated clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/BindingsScene.h"
#include "engine/script/EngineBindings.h"
#include "engine/script/LuaState.h"
#include "engine/scene/BindingsRef.h"
#include "engine/script/Stack.h"
#include "shell/core/Scheduler.h"
#include "shell/res/ArmatureFactory.h"
#include "shell/res/BindingsSkeletal.h"
#include "engine/core/Json.h"
#include "engine/skeletal/BinaryDataParser.h"
#include "engine/skeletal/BindingsSkeletal.h"

namespace {

using engine::Time;
using Tovik::ArmatureFactory;

// Both placeholders are filled by MakeData through text replacement, not by a printf call, so the
// skeleton and its armature get the same name.
const char* kSkeleton = R"({"name": "%s", "armature": [{"name": "%s", "animation": [{"name": "idle", "duration": 4}]}]})";

std::shared_ptr<engine::SkeletalDataAsset> MakeData(const std::string& name) {
    std::string text = kSkeleton;
    // The search starts again from the front after each replacement, so a name that itself
    // contains the placeholder would keep this loop from ending.
    for (auto at = text.find("%s"); at != std::string::npos; at = text.find("%s")) text.replace(at, 2, name);
    auto data = std::make_shared<engine::SkeletalDataAsset>("Assets/Anim/" + name + ".skel.json");
    // The asset carries the same name as the skeleton inside its JSON, so the script can look up
    // both the cached asset and the parsed data as "Bird".
    data->dataName = name;
    data->skeletonFile = std::make_shared<engine::TextAsset>(text, "Assets/Anim/" + name + "_ske.json");
    return data;
}

// The factory is a single object that outlives each test, so it is cleared on both sides of one.
// The scene is declared before the player because the player is constructed from it.
class ArmatureFactoryBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        starter = scene.CreateObject("Starter");
        starter->AddComponent<Framework::Scheduler>();
        player.RunFrame();
        ArmatureFactory::factory().Clear();
        engine::script::BindApplication(lua);
        engine::BindScene(lua);
        Framework::BindSkeletal(lua);
        Global("starter", starter);
        Global("bird", MakeData("Bird"));
        Global("fish", MakeData("Fish"));
    }
    void TearDown() override {
        // Parses still running on the worker need frames to be completed, so they are drained
        // before the factory is cleared. The bound keeps a stuck parse from hanging the teardown,
        // which then goes on regardless.
        for (int i = 0; i < 1000000 && !ArmatureFactory::factory().parsers().empty(); ++i) {
            player.RunFrame();
            std::this_thread::yield();
        }
        ArmatureFactory::factory().Clear();
        // Closing a Lua state runs its finalizers, so this comes before the scene that the
        // script's objects belong to is cleared.
        lua.Close();
        scene.Clear();
        Time::Reset();
    }
    template <class T>
    void Global(const char* name, const T& value) {
        // Push leaves the value on top of the stack and lua_setglobal pops it, so the stack ends
        // at the height it had.
        engine::script::Stack<T>::Push(lua.L(), value);
        lua_setglobal(lua.L(), name);
    }

    engine::LogCapture log;
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<engine::SceneObject> starter;
    engine::script::LuaState lua;
};

TEST_F(ArmatureFactoryBindingTest, ScriptsLoadThroughTheSingleFactory) {
    // "bird" is registered by the synchronous load, so its asynchronous request answers at once;
    // "fish" is new and must wait for a frame. fishName is a global on purpose: locals end with
    // this chunk, and the next one has to read the result.
    lua.DoString(R"(
        local F = Tovik.ArmatureFactory
        local f = F.factory
        assert(f == F.factory, "one factory")
        assert(F.defaultShaderName == "Tovik/Sprites/Default")
        assert(F.defaultUIShaderName == "Tovik/UI/Default")
        f:Init(starter)
        assert(f.soundEventManager ~= nil, "the world's dispatcher")

        local s = f:LoadDataSync(bird)
        assert(s.name == "Bird", "skeleton data by name")
        assert(f:LoadDataSync(bird, false, 0.01, 1.0) == s, "the registered data again")
        local got
        f:LoadDataAsync(bird, function(d) got = d end)
        assert(got == s, "a registered name answers before LoadDataAsync returns")

        assert(f:GetCacheSkeletonAsset("") == nil)
        f:AddCacheSkeletonAsset(bird)
        assert(f:GetCacheSkeletonAsset("Bird") == bird)
        assert(bird.dataName == "Bird")

        f:LoadDataAsync(fish, function(d) fishName = d.name end, false, 0.01, 1.0)
        assert(fishName == nil, "parsed on the worker, answered at a later frame")
    )");
    // No frame runs inside the chunk above, so the answer for "fish" can only arrive here. If the
    // bound runs out, fishName is still nil and the next chunk fails.
    for (int i = 0; i < 1000000 && !ArmatureFactory::factory().parsers().empty(); ++i) {
        player.RunFrame();
        std::this_thread::yield();
    }
    // Init is called through pcall with the factory passed as its own first argument, so the error
    // for a nil object comes back as a value to inspect. Clear must drop both the parsed data and
    // the cached asset.
    lua.DoString(R"(
        assert(fishName == "Fish", tostring(fishName))
        local f = Tovik.ArmatureFactory.factory
        f:Clear()
        assert(f:GetSkeletonData("Bird") == nil and f:GetCacheSkeletonAsset("Bird") == nil)
        local ok, err = pcall(f.Init, f, nil)
        assert(not ok and tostring(err):find("scene object"), tostring(err))
    )");
}

TEST_F(ArmatureFactoryBindingTest, ShaderLookupForScripts) {
    // Without a resource set, "UI/Default" is found while the Tovik shader raises an error naming
    // it. GenerateMaterial fails on that same name, so its third argument selects the UI default
    // shader. The extra arguments 1 and true make find compare plain text instead of a Lua
    // pattern.
    lua.DoString(R"(
        local U = Framework.TovikShaderUtils
        assert(U() ~= nil, "constructible")
        assert(U.Find("UI/Default").name == "UI/Default", "engine shaders before SetResource")
        local ok, err = pcall(U.Find, "Tovik/UI/Default")
        assert(not ok and tostring(err):find("Tovik/UI/Default", 1, true), tostring(err))
        ok, err = pcall(U.SetResource, nil)
        assert(not ok and tostring(err):find("absent"), tostring(err))
        U.Clear()
        ok, err = pcall(function() return Tovik.ArmatureFactory.factory:GenerateMaterial("m", nil, true) end)
        assert(not ok and tostring(err):find("Tovik/UI/Default", 1, true), tostring(err))
    )");
}

}  // namespace

namespace {

TEST_F(ArmatureFactoryBindingTest, ScriptsBuildArmaturesFromBinaryDataAndPlayThem) {
    // The skeleton in the binary form, stored as a text asset as bundles hand it out.
    std::string json = kSkeleton;
    for (auto at = json.find("%s"); at != std::string::npos; at = json.find("%s")) json.replace(at, 2, "Owl");
    auto owl = std::make_shared<engine::SkeletalDataAsset>("Assets/Anim/Owl.skel.json");
    owl->dataName = "Owl";
    owl->skeletonFile = std::make_shared<engine::TextAsset>(
        engine::skeletal::BinaryDataParser::Encode(engine::ParseJson(json)), "Assets/Anim/Owl_ske.bytes");
    Global("owl", owl);
    engine::skeletal::BindSkeletal(lua);
    lua.DoString(R"(
        local f = Tovik.ArmatureFactory.factory
        f:Init(starter)
        assert(f:LoadDataSync(owl).name == "Owl", "the binary form parses")
        local a = f:BuildArmatureComponent("Owl", "Owl")
        assert(a ~= nil and a.armatureName == "Owl" and a.gameObject.name == "Owl", "on a new object named after it")
        assert(a:Play("idle"))
        built = a
        local on = f:BuildArmatureComponent("", "Owl", starter)
        assert(on.gameObject == starter, "on the object given")
        assert(f:BuildArmatureComponent("Owl", "Nobody") == nil, "nothing registered under that name")
    )");
    EXPECT_TRUE(log.ContainsText("no skeleton data \"Nobody\" is registered"));
    player.RunFrames(2);
    lua.DoString(R"(assert(built.currentTime > 0, "it plays on the world clock"))");
}

}  // namespace
