// Tweens driven from a Lua script through Engine.Tweens, Engine.Tween and Engine.Sequence.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/core/BindingsTime.h"
#include "engine/scene/BindingsScene.h"
#include "engine/script/LuaState.h"
#include "engine/tween/BindingsTween.h"
#include "engine/tween/Tweens.h"

namespace {

using engine::Time;

class TweenBindings : public ::testing::Test {
protected:
    // The clock is reset and switched to fixed steps of 1/30 s before the player exists, so its
    // first frame already runs on simulated time.
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        engine::BindTime(lua);
        engine::BindScene(lua);
        engine::BindTweens(lua);
        player = std::make_unique<engine::Player>(scene);
        player->RunFrame();
    }
    void TearDown() override {
        // Tweens is shared by the whole process, so leftovers would leak into the next test. They
        // are killed while the Lua state that owns their callbacks is still alive, and before the
        // player and scene go.
        engine::Tweens::KillAll();
        engine::Tweens::Update(0, 0);
        player.reset();
        scene.Clear();
        Time::Reset();
    }
    // Runs the expression as an assignment to a global and reads that back. lua_tonumber gives 0
    // for nil and for booleans, which is why the tests write "and 1 or 0" around a condition.
    double Number(const char* expr) {
        lua.DoString(std::string("__result = ") + expr);
        lua_State* L = lua.L();
        lua_getglobal(L, "__result");
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }

    engine::script::LuaState lua;
    engine::Scene scene;
    std::unique_ptr<engine::Player> player;
};

TEST_F(TweenBindings, ScriptTweenRunsOnTheFrameLoop) {
    lua.DoString(R"(
        values, done = {}, nil
        local start = Engine.Time.frameCount
        tween = Engine.Tweens.To(0, 10, 0.1, function(v) values[#values + 1] = v end)
            :SetEase(Engine.Ease.Linear)
            :OnComplete(function() done = Engine.Time.frameCount - start end)
    )");
    // 0.1 s is three frames of 1/30 s; the two further frames show that neither the setter nor the
    // completion callback runs again.
    player->RunFrames(5);
    EXPECT_EQ(Number("#values"), 3);
    EXPECT_NEAR(Number("values[1]"), 10.0 / 3.0, 1e-4);
    EXPECT_EQ(Number("values[3]"), 10.0);
    EXPECT_EQ(Number("done"), 3);
    EXPECT_EQ(Number("tween:IsActive() and 1 or 0"), 0);
    EXPECT_EQ(Number("tween:IsComplete() and 1 or 0"), 1);
}

TEST_F(TweenBindings, ScriptSequenceWithCallbacksAndKill) {
    lua.DoString(R"(
        order = {}
        local function mark(s) return function() order[#order + 1] = s end end
        seq = Engine.Tweens.Sequence()
        seq:Append(Engine.Tweens.To(0, 1, 0.1, nil))
           :AppendCallback(mark("a"))
           :AppendInterval(1)
           :AppendCallback(mark("b"))
        seq:OnComplete(mark("complete")):OnKill(mark("kill"))
        other = Engine.Tweens.To(0, 1, 1, nil):SetLoops(-1, Engine.LoopType.Yoyo):OnComplete(mark("never"))
    )");
    // Four frames are about 0.133 s: past "a" at 0.1 s but well before "b" at 1.1 s, so "b" can
    // only come from the completing kill below.
    player->RunFrames(4);
    EXPECT_EQ(Number("#order"), 1);
    // The first kill jumps to the end and so runs "b" and "complete" before "kill". The endless
    // tween is killed without completing, so "never" stays out of the list.
    lua.DoString("seq:Kill(true) other:Kill()");
    lua.DoString("result = table.concat(order, ',')");
    lua_State* L = lua.L();
    lua_getglobal(L, "result");
    EXPECT_STREQ(lua_tostring(L, -1), "a,b,complete,kill");
    // Popped only after the comparison, because the pointer from lua_tostring is guaranteed just
    // while the string is on the stack.
    lua_pop(L, 1);
    EXPECT_EQ(Number("Engine.Tweens.PlayingCount()"), 0);
    EXPECT_EQ(Number("seq:Duration()"), 1.1f);
}

TEST_F(TweenBindings, ScriptErrorsInCallbacksAreLoggedAndStopTheTween) {
    engine::LogCapture log;
    lua.DoString(R"(
        bad = Engine.Tweens.To(0, 1, 1, function(v) error("broken callback") end)
    )");
    // The first frame raises the error; the second must find the tween already stopped.
    player->RunFrames(2);
    EXPECT_TRUE(log.ContainsText("broken callback"));
    EXPECT_EQ(Number("bad:IsActive() and 1 or 0"), 0);
    // Building a sequence with a tween that plays already is an error for the script.
    EXPECT_ANY_THROW(lua.DoString("Engine.Tweens.Sequence():Append(bad)"));
}

}  // namespace
