// The engine classes under Engine.: quit hook, log with the Lua stack trace, time, settings,
// scene objects and transforms.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/AppFolders.h"
#include "engine/core/BindingsTime.h"
#include "engine/core/Time.h"
#include "engine/log/BindingsLog.h"
#include "engine/log/Log.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/script/Application.h"
#include "engine/script/EngineBindings.h"
#include "engine/script/LuaState.h"
#include "engine/store/BindingsSettings.h"
#include "engine/store/Settings.h"

namespace {

using engine::script::LuaState;

// Runs scripts against the engine's own bindings and checks each effect from both sides: in Lua
// with assert, and in C++ through the engine's classes. The bindings work on process-wide state
// such as the clock and the quit request, so the fixture resets both before and after each test,
// while the LuaState is new each time. Tests that redirect further shared state, such as the
// settings folder, put it back themselves.
class EngineBindings : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::script::Application::Reset();
        engine::script::BindApplication(s);
        engine::BindLog(s);
        engine::BindTime(s);
        engine::BindSettings(s);
        engine::BindScene(s);
    }
    void TearDown() override {
        engine::Time::Reset();
        engine::script::Application::Reset();
    }
    LuaState s;
};

TEST_F(EngineBindings, QuitCallsTheHostHook) {
    // Starts at -1 so that a hook that never ran cannot be mistaken for a real exit code.
    int code = -1;
    engine::script::Application::SetQuitHook([&](int c) { code = c; });
    s.DoString("Engine.Application.Quit(3)");
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(engine::script::Application::QuitRequested());
    EXPECT_EQ(engine::script::Application::ExitCode(), 3);
}

TEST_F(EngineBindings, DebugLogWritesTheLineWithTheLuaStackTrace) {
    engine::LogCapture log;
    s.DoString(R"lua(
        local function where() Engine.Debug.LogWarning("careful") end
        Engine.Debug.Log("hello " .. 1)
        where()
        Engine.Debug.LogError({})
    )lua",
               "@Debug.lua");
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0].type, engine::LogType::Log);
    EXPECT_EQ(log.Lines()[0].text, "hello 1");
    EXPECT_EQ(log.Lines()[1].type, engine::LogType::Warning);
    EXPECT_NE(log.Lines()[1].stackTrace.find("Debug.lua:2"), std::string::npos) << log.Lines()[1].stackTrace;
    EXPECT_EQ(log.Lines()[2].type, engine::LogType::Error);
    // rfind with position 0 tests for a prefix. Only "table:" is compared because the address Lua
    // prints after it changes from run to run.
    EXPECT_EQ(log.Lines()[2].text.rfind("table:", 0), 0u);
}

TEST_F(EngineBindings, TimeReadsTheFrameValuesAndWritesTheScale) {
    // Each frame advances by exactly 0.25 s. The first BeginFrame only sets the starting point, so
    // after two frames the count is 2 but the time is 0.25. Both 0.25 and 0.5 are exact in binary,
    // which allows the scripts to compare with ==.
    engine::Time::UseSimulatedClock(0.25);
    engine::Time::BeginFrame();
    engine::Time::BeginFrame();
    s.DoString(R"lua(
        local T = Engine.Time
        assert(T.frameCount == 2)
        assert(T.deltaTime == 0.25 and T.unscaledDeltaTime == 0.25 and T.time == 0.25)
        assert(T.realtimeSinceStartup == 0.25)
        T.timeScale = 2
        local ok, err = pcall(function() T.frameCount = 1 end)
        assert(not ok and err:find("read%-only"))
    )lua");
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 2.0f);
    // A new scale shows in deltaTime from the next frame on: 0.25 * 2 = 0.5.
    engine::Time::BeginFrame();
    s.DoString("assert(Engine.Time.deltaTime == 0.5)");
}

TEST_F(EngineBindings, SettingsStoreThroughTheEngineStore) {
    static std::atomic<int> n{0};
    // The process id separates test processes running side by side, and the counter separates
    // repeated runs within one process.
    const auto dir = std::filesystem::temp_directory_path() / ("qb_settings_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::create_directories(dir);
    const std::string oldPersistent = engine::AppFolders::persistentDataPath();
    const std::string oldStreaming = engine::AppFolders::streamingAssetsPath();
    const std::string oldData = engine::AppFolders::dataPath();
    // The store is closed before each change of folder, here and at the end, so that one opened
    // under the old path is not used with the new one.
    engine::Settings::Close();
    engine::AppFolders::Set(dir.string(), oldStreaming, oldData);
    s.DoString(R"lua(
        local S = Engine.Settings
        assert(S.GetInt("IsAgreePrivacy") == 0 and S.GetInt("IsAgreePrivacy", 5) == 5)
        S.SetInt("IsAgreePrivacy", 1)
        S.SetString("name", "kid")
        S.SetFloat("volume", 0.5)
        assert(S.HasKey("name") and S.GetString("name") == "kid" and S.GetFloat("volume") == 0.5)
        assert(S.Save())
        S.DeleteKey("name")
        assert(not S.HasKey("name") and S.GetString("name", "none") == "none")
    )lua");
    // The host reads the value the script set, which shows that both use one store.
    EXPECT_EQ(engine::Settings::GetInt("IsAgreePrivacy"), 1);
    engine::Settings::Close();
    engine::AppFolders::Set(oldPersistent, oldStreaming, oldData);
    std::error_code ec;
    // The error_code overload does not throw on a file system error, so a failed cleanup does not
    // fail the test.
    std::filesystem::remove_all(dir, ec);
}

TEST_F(EngineBindings, SceneObjectsAreWeakAndReportDestruction) {
    engine::Scene scene;
    engine::Ref<engine::SceneObject> hero = scene.CreateObject("hero");
    engine::script::Push(s.L(), hero);
    lua_setglobal(s.L(), "hero");
    // heldTransform is a global so that the script still holds a handle to the transform after its
    // object is destroyed.
    s.DoString(R"lua(
        assert(hero.name == "hero" and hero.activeSelf)
        hero.name = "kid"
        local t = hero.transform
        t.localPosition = Engine.Vector3(1, 2, 3)
        local p = t.localPosition
        assert(p.x == 1 and p.y == 2 and p.z == 3)
        assert(t.gameObject == hero)
        hero:SetActive(false)
        heldTransform = t
    )lua");
    EXPECT_EQ(hero->name(), "kid");
    EXPECT_FALSE(hero->activeSelf());
    EXPECT_FLOAT_EQ(hero->transform().localPosition().y, 2.0f);

    // Destruction takes effect within this call, with no frame in between, so the next chunk must
    // already get errors from both handles.
    engine::Scene::DestroyImmediate(hero);
    s.DoString(R"lua(
        local ok, err = pcall(function() return hero.name end)
        assert(not ok and err:find("Engine.SceneObject has been destroyed"), err)
        ok, err = pcall(function() return heldTransform.localPosition end)
        assert(not ok and err:find("has been destroyed"), err)
    )lua");
}

}  // namespace
