/*
 * Builds a fresh bridge for each test and takes it down again. A test acts through native, host or
 * lua, moves time on with Frames, and compares what Calls returns. Clock, message channel, gate
 * and installed host are reached through static functions, so they are reset on both sides of a
 * test to keep one test from affecting the next.
 */
#pragma once
// The scene of the bridge tests: a start-up object "Starter" carrying NativeManager, a frame
// loop on the simulated clock, a recording host that addresses its messages to "Starter", and
// a Lua state with the bridge bound and a call log (calls[#calls+1] = "name(arg,...)").
#include <string>

#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/core/Time.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "shell/native/BindingsNative.h"
#include "shell/native/NativeManager.h"
#include "shell/native/ParentShopGate.h"
#include "tests/support/host/RecordingHost.h"

namespace nativetest {

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        engine::HostMessageChannel::Reset();
        Tovik::ParentShopGate::Reset();
        // Wait keeps the gate open until the test answers it; a test that wants an automatic
        // answer sets another value.
        Tovik::ParentShopGate::SetDesktopAnswer(Tovik::ParentShopGate::DesktopAnswer::Wait);
        host = testhost::RecordingHost::Install("Starter");
        starter = scene.CreateObject("Starter");
        native = starter->AddComponent<Tovik::NativeManager>();
        // This frame runs before the Lua set-up, so the frames a test counts start after it.
        player.RunFrame();
        engine::BindScene(lua);
        Tovik::BindNative(lua);
        lua.DoString(R"lua(
            calls = {}
            function record(name, ...)
              local parts = {}
              for i = 1, select("#", ...) do
                local v = select(i, ...)
                parts[#parts + 1] = type(v) == "table" and (v.name or "table") or tostring(v)
              end
              calls[#calls + 1] = name .. "(" .. table.concat(parts, ",") .. ")"
            end
            function make(name) return function(...) record(name, ...) end end
            obj = { name = "obj" }
            NM = Tovik.NativeManager.instance
            T = Tovik.NativeMessageType
        )lua");
    }
    void TearDown() override {
        // The scene is cleared while the recording host is still installed; the host is removed
        // only afterwards.
        scene.Clear();
        engine::HostBridge::Install(nullptr);
        engine::HostMessageChannel::Reset();
        Tovik::ParentShopGate::Reset();
        engine::Time::Reset();
    }

    // The Lua call log, emptied.
    std::string Calls() {
        // The joined text goes into a global because DoString is not used to return values here.
        // The log is replaced by a new table, so each call reports only what came after the last
        // one.
        lua.DoString("__out = table.concat(calls, ' ') calls = {}");
        lua_getglobal(lua.L(), "__out");
        // Copied before the pop, since Lua guarantees the pointer only while the string is on the
        // stack.
        std::string out = lua_tostring(lua.L(), -1);
        lua_pop(lua.L(), 1);
        return out;
    }
    void Frames(int n) { player.RunFrames(n); }

    engine::LogCapture log;
    engine::Scene scene;
    // Built from scene, so it has to be declared after it.
    engine::Player player{scene};
    std::shared_ptr<testhost::RecordingHost> host;
    engine::Ref<engine::SceneObject> starter;
    engine::Ref<Tovik::NativeManager> native;
    engine::script::LuaState lua;
};

}  // namespace nativetest
