#pragma once
// A real Lua state with every class the app registers, over a scene whose frames run on the
// simulated clock: the fixture of the tests that use the engine's surface as a lesson script
// does. Scripts check with expect(cond, what) and eq(got, want, what); Faults() returns what
// they found (empty when all held), so one failure names every broken expectation at once.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "app/ScriptBindings.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "engine/store/Settings.h"
#include "tests/support/TempDir.h"

namespace surfacetest {

inline const char* kPrelude = R"lua(
faults = {}
function expect(cond, what) if not cond then faults[#faults + 1] = what end end
function eq(got, want, what)
  if got ~= want then faults[#faults + 1] = what .. ": got " .. tostring(got) .. ", want " .. tostring(want) end
end
function near(got, want, what)
  if type(got) ~= "number" or math.abs(got - want) > 1e-4 then
    faults[#faults + 1] = what .. ": got " .. tostring(got) .. ", want " .. tostring(want)
  end
end
-- The error text of f(...), or nil when it ran.
function errorOf(f, ...)
  local ok, err = pcall(f, ...)
  if ok then return nil end
  return tostring(err)
end
function fails(f, pattern, what)
  local err = errorOf(f)
  if err == nil then faults[#faults + 1] = what .. ": no error"
  elseif not err:find(pattern, 1, true) then faults[#faults + 1] = what .. ": " .. err end
end
)lua";

class SurfaceScript : public ::testing::Test {
protected:
    void SetUp() override {
        // The start-up components a test adds read the settings store: it lives in this
        // test's own folder, never in a folder that other runs share.
        engine::Settings::Close();
        engine::AppFolders::Set(folders / "persist", folders / "package", folders / "data");
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        engine::Scene::SetActive(&scene);
        engine::AudioSystem::SetOutput(nullptr);
        player = std::make_unique<engine::Player>(scene);
        player->RunFrame();
        host::BindAllScriptClasses(lua);
        lua.DoString(kPrelude, "=prelude");
    }
    void TearDown() override {
        engine::AudioListener::SetPause(false);
        engine::AudioListener::SetVolume(1.0f);
        player.reset();
        scene.Clear();
        engine::Settings::Close();
        engine::Time::Reset();
    }
    void Run(const std::string& script, const char* name = "=lesson") { lua.DoString(script, name); }
    std::string Faults() {
        lua.DoString("__f = table.concat(faults, '\\n') faults = {}", "=faults");
        lua_getglobal(lua.L(), "__f");
        std::string s = lua_tostring(lua.L(), -1) ? lua_tostring(lua.L(), -1) : "";
        lua_pop(lua.L(), 1);
        return s;
    }
    void Frames(int n) { player->RunFrames(n); }

    testsupport::TempDir folders{"surface"};
    engine::LogCapture log;
    engine::Scene scene;
    std::unique_ptr<engine::Player> player;
    engine::script::LuaState lua;
};

}  // namespace surfacetest
