#pragma once
// The stage of the HTTP tests: a start-up object with the Scheduler, the frame loop on the
// simulated clock at 30 frames per second, and a loopback server. Frames never wait for the
// network: a test that needs the network to make progress waits on the transfer itself with a
// bounded poll (the simulated clock stands still meanwhile), then runs its frames.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FrameSystems.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "tests/support/TestServer.h"
#include "engine/net/WebRequest.h"
#include "engine/scene/Scene.h"
#include "shell/core/Scheduler.h"
#include "shell/http/HttpResponse.h"
#include "shell/http/HttpResponse_Lua.h"
#include "tests/engine/net/NetTestSupport.h"

namespace httptest {

// A captured line of that type whose text holds part.
inline bool HasLine(const engine::LogCapture& log, engine::LogType type, std::string_view part) {
    for (const auto& line : log.Lines())
        if (line.type == type && line.text.find(part) != std::string::npos) return true;
    return false;
}

// Every response a callback received, in order.
struct Answers {
    std::vector<std::shared_ptr<Framework::HttpResponse>> list;

    void OnResponse(std::shared_ptr<Framework::HttpResponse> response) { list.push_back(std::move(response)); }
    engine::Delegate<void(std::shared_ptr<Framework::HttpResponse>)> callback() {
        return engine::Delegate<void(std::shared_ptr<Framework::HttpResponse>)>::Bind<&Answers::OnResponse>(this);
    }
    std::size_t size() const { return list.size(); }
    const Framework::HttpResponse_Lua& last() const {
        return dynamic_cast<const Framework::HttpResponse_Lua&>(*list.back());
    }
};

// Adds up the late-phase times the Scheduler passes, as a stall window of `seconds` does, and
// counts the ends of such windows. Registered in the same frame gap as a handler's tick, it
// ends its windows in the very frames where the handler checks the transfer.
struct WindowProbe {
    explicit WindowProbe(float windowSeconds) : seconds(windowSeconds) {}
    float seconds;
    float sum = 0.0f;
    int ends = 0;
    void OnLate(float deltaTime) {
        sum += deltaTime;
        if (sum > seconds) {
            sum = 0.0f;
            ++ends;
        }
    }
    Framework::FrameCounter::Listener listener() { return Framework::FrameCounter::Listener::Bind<&WindowProbe::OnLate>(this); }
};

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        starter_ = scene_.CreateObject("Starter");
        scheduler_ = starter_->AddComponent<Framework::Scheduler>();
        player_.RunFrame();  // the scheduler has started
    }
    void TearDown() override {
        scene_.Clear();
        engine::Time::Reset();
    }

    void Frame() { player_.RunFrame(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player_.RunFrame();
    }

    // Lets the network loop finish the transfers until done() holds, without frames, then runs
    // one frame so that routines see the outcome.
    void FinishTransfersUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(nettest::RunFramesUntil(done));
        Frame();
    }
    void FinishTransfers() {
        FinishTransfersUntil([] { return engine::WebRequest::InFlightCount() == 0; });
    }

    // Registers the probe on the late phase now (do it right before the request is handed over).
    void Watch(WindowProbe& probe) { scheduler_->AddLateFrameListener(1, probe.listener(), 0); }
    // Runs frames until the probe's window ends; returns the number of frames run.
    int RunToWindowEnd(WindowProbe& probe, const std::function<void()>& eachFrame = {}) {
        const int ends = probe.ends;
        int n = 0;
        while (probe.ends == ends && n < 100000) {
            Frame();
            ++n;
            if (probe.ends == ends && eachFrame) eachFrame();
        }
        return n;
    }

    engine::LogCapture log_;
    engine::Scene scene_;
    engine::Player player_{scene_};
    engine::Ref<engine::SceneObject> starter_;
    engine::Ref<Framework::Scheduler> scheduler_;
    testsupport::TestServer server_;
};

}  // namespace httptest
