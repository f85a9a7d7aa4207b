// The audio manager from a real Lua state: the script names letter for letter, Lua callbacks
// with and without a call object called once, the full pool answering at once, a looping
// warn held by its Lua callback until it is stopped with it, and Clear without callbacks.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/scene/BindingsScene.h"
#include "engine/script/LuaState.h"
#include "shell/audio/BindingsAudio.h"
#include "shell/res/BindingsFiles.h"
#include "shell/res/BindingsResources.h"
#include "tests/shell/audio/AudioTestSupport.h"
#include "tests/support/LuaEval.h"

namespace audiotest {
namespace {

class AudioBindingsTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        engine::BindScene(lua);
        Framework::BindFiles(lua);
        Framework::BindResources(lua);
        Framework::BindAudio(lua);
        // Runs after the base SetUp and the bindings, since it reads the manager's instance.
        // obj.ended logs self.name, so "obj:obj" appears only if the call object arrives as first
        // argument; plain logs how many arguments it got.
        Run(R"(
            AM = Framework.AudioManager.instance
            calls = {}
            function note(s) calls[#calls + 1] = s end
            obj = { name = "obj" }
            function obj.ended(self) note("obj:" .. self.name) end
            function plain(...) note("plain:" .. select("#", ...)) end
        )");
    }
    void TearDown() override {
        // Drops the script's handle to the manager and collects it before the base fixture takes
        // the manager down.
        Run("AM = nil; collectgarbage()");
        AudioFixture::TearDown();
    }
    // The "=" tells Lua to use the rest of the chunk name as it stands in error messages.
    void Run(const std::string& code) { lua.DoString(code, "=test"); }
    std::string Eval(const std::string& expr) {
        return testsupport::LuaEval(lua, expr);
    }

    engine::script::LuaState lua;
};

TEST_F(AudioBindingsTest, EveryOperationIsThereUnderItsOwnName) {
    // The spelling counts, including that of SetBGMEnalbe and SetWranEnable, because scripts look
    // the methods up by these exact strings. Missing names are collected, so a failure lists them
    // all at once.
    Run(R"(
        missing = {}
        for _, name in ipairs({ "Clear", "SetIsPause", "SetBGMVolume", "SetSoundVolume", "SetWarnVolume",
            "SetMute", "SetBGMEnalbe", "SetSoundEnable", "SetWranEnable", "SetSingleSoundVolume",
            "SetSingleWarnVolume", "RevertSingleSoundVolume", "RevertSingleWarnVolume", "PlayBGM", "StopBGM",
            "PlaySound", "PlayWWWSound", "PlayWarn", "PlayWWWWarn", "StopSound", "StopWarn" }) do
          if type(AM[name]) ~= "function" then missing[#missing + 1] = name end
        end
    )");
    EXPECT_EQ(Eval("table.concat(missing, ',')"), "");
    // Reading the name already raises an error; it does not quietly give nil.
    EXPECT_EQ(Eval("pcall(function() return AM.PlayLocalSound end)"), "false") << "host only";
    EXPECT_EQ(Eval("Framework.AudioManager.MaxSoundCount"), "20");
    EXPECT_EQ(Eval("AM == Framework.AudioManager.instance"), "true");
}

TEST_F(AudioBindingsTest, LuaCallbacksRunOnceWhenTheClipHasEnded) {
    // The argument list picks the form: with a callback the call returns an index, with only a
    // path and the loop flag it returns the player. Both indices are 0 because sounds and warns
    // have separate pools.
    Run(R"(
        i1 = AM:PlaySound(")" + std::string(Short) + R"(", obj.ended, obj, false)
        i2 = AM:PlayWarn(")" + std::string(Short) + R"(", plain, false)
        p = AM:PlaySound(")" + std::string(Long) + R"(", false)
    )");
    EXPECT_EQ(Eval("i1 .. ',' .. i2"), "0,0");
    EXPECT_EQ(Eval("p:GetAudioPath()"), Long);
    EXPECT_EQ(Eval("#calls"), "0");
    // The short clip lasts half a second, about 15 frames, so the lower bound of 10 rules out
    // callbacks that run at the start instead of at the end.
    ASSERT_GE(FramesTill([&] { return Eval("#calls") == "2"; }, 40), 10);
    // Time for a wrong second call to show, yet short enough for the two-second clip to be still
    // playing.
    Frames(30);
    EXPECT_EQ(Eval("table.concat(calls, '|')"), "obj:obj|plain:0") << "the call object first, nothing else";
    EXPECT_EQ(Eval("p:IsPlaying()"), "true");
}

TEST_F(AudioBindingsTest, AFullPoolAnswersTheLuaCallbackAtOnce) {
    // Twenty long sounds fill the pool. No frame runs before the checks, so the refused call's
    // callback must have run inside PlaySound itself.
    Run(R"(
        for i = 1, 20 do AM:PlaySound(")" + std::string(Long) + R"(", false) end
        refused = AM:PlaySound(")" + std::string(Long) + R"(", obj.ended, obj, false)
        none = AM:PlaySound(")" + std::string(Long) + R"(", false)
        warn = AM:PlayWarn(")" + std::string(Long) + R"(", false)
    )");
    EXPECT_EQ(Eval("refused"), "-1");
    EXPECT_EQ(Eval("table.concat(calls, '|')"), "obj:obj");
    EXPECT_EQ(Eval("none"), "nil");
    EXPECT_EQ(Eval("warn ~= nil"), "true");
}

TEST_F(AudioBindingsTest, ALoopingWarnIsHeldByItsCallbackUntilStoppedWithIt) {
    Run(R"(
        AM:PlayWarn(")" + std::string(Short) + R"(", obj.ended, obj, true)
        AM:StopWarn(")" + std::string(Short) + R"(")
    )");
    // Two seconds, four times the length of the clip, so one that did not loop would be gone.
    Frames(60);
    EXPECT_EQ(audio->playingWarns().size(), 1u) << "a plain stop spares a warn that has a callback";
    EXPECT_EQ(Eval("#calls"), "0");
    // The function and the object are passed afresh from Lua and must still match the pair given
    // to PlayWarn, or the listener would not be found and the warn would play on.
    Run("AM:StopWarn(\"" + std::string(Short) + "\", obj.ended, obj)");
    Frames(1);
    EXPECT_TRUE(audio->playingWarns().empty());
    EXPECT_EQ(Eval("#calls"), "0") << "the removed callback is not called";

    // Clear is tried on a mixed state: a looping warn with a callback, music on a disabled
    // channel, mute on, and a pause set and lifted. Only the mute is expected to outlast it.
    Run(R"(
        AM:PlayWarn(")" + std::string(Short) + R"(", obj.ended, obj, true)
        AM:PlayBGM(")" + std::string(Music) + R"(")
        AM:SetBGMEnalbe(false)
        AM:SetMute(true)
        AM:SetIsPause(true)
        AM:SetIsPause(false)
    )");
    Frames(3);
    Run("AM:Clear()");
    Frames(3);
    EXPECT_TRUE(audio->playingWarns().empty());
    EXPECT_EQ(Eval("#calls"), "0") << "Clear calls nothing";
    EXPECT_TRUE(audio->mute());
}

}  // namespace
}  // namespace audiotest
