#pragma once
// The scene of the bridge tests: a start-up object "Starter" carrying NativeManager, a frame
// loop on the simulated clock, a recording host that addresses its messages to "Starter", and
// a Lua state with the bridge bound and a call log (calls[#calls+1] = "name(arg,...)").
// The parental gate is the real one: PassGate and CancelGate answer it as a person does,
// tapping its buttons through the event system.
#include <string>

#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/core/Time.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/render/ScreenCapture.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "engine/ui/StandaloneInputModule.h"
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
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::ScreenCapture::Reset();
        host = testhost::RecordingHost::Install("Starter");
        scene.CreateObject("EventSystem")->AddComponent<engine::StandaloneInputModule>();
        starter = scene.CreateObject("Starter");
        native = starter->AddComponent<Tovik::NativeManager>();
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
        scene.Clear();
        engine::HostBridge::Install(nullptr);
        engine::HostMessageChannel::Reset();
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::ScreenCapture::Reset();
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

    // Runs frames until the open gate takes digits (false when none does within a second).
    bool WaitAccepting() {
        for (int i = 0; i < 30; ++i) {
            if (auto* g = Tovik::ParentShopGate::Current(); g && g->accepting()) return true;
            Frames(1);
        }
        return false;
    }
    // Taps a digit button (or the close button, -1) and runs the frames of the tap.
    void Tap(int digit) {
        auto* g = Tovik::ParentShopGate::Current();
        ASSERT_NE(g, nullptr);
        engine::Input::Tap(g->ButtonCentre(digit));
        Frames(3);
    }
    void TapDigits(const std::string& digits) {
        for (char c : digits) Tap(c - '0');
    }
    // Runs frames until no gate is open (false when one still is after a second).
    bool WaitClosed() {
        for (int i = 0; i < 30 && Tovik::ParentShopGate::IsOpen(); ++i) Frames(1);
        return !Tovik::ParentShopGate::IsOpen();
    }
    // Answers the open gate right, as a person would.
    void PassGate() {
        ASSERT_TRUE(WaitAccepting());
        auto* g = Tovik::ParentShopGate::Current();
        TapDigits(std::to_string(g->a() * g->b()));
        ASSERT_TRUE(WaitClosed());
    }
    // Closes the open gate with its close button.
    void CancelGate() {
        ASSERT_TRUE(WaitAccepting());
        Tap(-1);
        ASSERT_TRUE(WaitClosed());
    }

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
