// The host's message channel on the simulated clock, and the recording host's record of calls.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/FrameSystems.h"
#include "engine/core/Time.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "tests/support/host/RecordingHost.h"

namespace {

using engine::HostMessageChannel;
using engine::Time;

// Fixture with one receiver that notes each message with the number of the frame it arrived in, so
// "a@1" means a came in frame 1.
class HostChannel : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        // Steps of half a second are exact in binary, so due times can be compared without
        // rounding.
        Time::UseSimulatedClock(0.5);
        HostMessageChannel::Reset();
        id = HostMessageChannel::AddReceiver("Starter", "NativeSendMessage", [this](const std::string& m) {
            got.push_back(m + "@" + std::to_string(Time::frameCount()));
        });
    }
    void TearDown() override {
        // The receiver's lambda holds this fixture's address, so it must not stay in the static
        // channel after the test.
        HostMessageChannel::Reset();
        engine::HostBridge::Install(nullptr);
        Time::Reset();
    }
    void Frame() {
        // The clock moves first, so messages delivered by the run already see the new frame's
        // number and time.
        Time::BeginFrame();
        engine::FrameSystems::RunAll();
    }
    // Also empties the list, so each call shows only what came since the last one.
    std::string Got() {
        std::string out;
        for (const auto& g : got) out += (out.empty() ? "" : " ") + g;
        got.clear();
        return out;
    }
    engine::LogCapture log;
    std::vector<std::string> got;
    int id = 0;
};

TEST_F(HostChannel, MessagesArriveInOrderAtTheFrameTheyAreDueFor) {
    HostMessageChannel::Post("Starter", "NativeSendMessage", "a");
    HostMessageChannel::PostAfterFrames(3, "Starter", "NativeSendMessage", "c");
    HostMessageChannel::PostAfterFrames(0, "Starter", "NativeSendMessage", "b");  // the next frame at the earliest
    HostMessageChannel::PostAtTime(1.5, "Starter", "NativeSendMessage", "t");   // frames begin at 0, 0.5, 1.0, 1.5
    Frame();
    EXPECT_EQ(Got(), "a@1 b@1");
    Frame();
    Frame();
    EXPECT_EQ(Got(), "c@3");
    Frame();
    // The fourth frame is the first to begin at 1.5, the time t was posted for.
    EXPECT_EQ(Got(), "t@4");
    EXPECT_EQ(HostMessageChannel::PendingCount(), 0u);
}

TEST_F(HostChannel, AMessagePostedDuringDeliveryWaitsForTheNextFrame) {
    HostMessageChannel::AddReceiver("Other", "M", [](const std::string& m) {
        HostMessageChannel::Post("Starter", "NativeSendMessage", "from-" + m);
    });
    // x is delivered in frame 1, and the answer posted during that delivery comes in frame 2, not
    // in the same run.
    HostMessageChannel::Post("Other", "M", "x");
    Frame();
    EXPECT_EQ(Got(), "");
    Frame();
    EXPECT_EQ(Got(), "from-x@2");
}

TEST_F(HostChannel, InAFrameLoopAPostedAnswerArrivesAtTheEndOfTheFrameThatPostsIt) {
    // A host that answers at once: its answer to "ask" is posted while the frame runs.
    HostMessageChannel::AddReceiver("Other", "M", [](const std::string& m) {
        HostMessageChannel::Post("Starter", "NativeSendMessage", "from-" + m);
    });
    engine::Scene scene;
    engine::Player player(scene);
    std::vector<std::string> posts;
    engine::Event<>::Handler onUpdate([&] {
        for (const auto& m : posts) {
            if (m == "later") HostMessageChannel::PostAfterFrames(1, "Starter", "NativeSendMessage", m);
            else if (m == "ask") HostMessageChannel::Post("Other", "M", m);
            else HostMessageChannel::Post("Starter", "NativeSendMessage", m);
        }
        // Otherwise the same messages would be posted again in the next update.
        posts.clear();
    });
    player.OnUpdate += onUpdate;
    HostMessageChannel::Post("Starter", "NativeSendMessage", "between");
    posts = {"now", "later"};
    player.RunFrame();
    EXPECT_EQ(Got(), "between@1 now@1") << "posted before the frame: at its start; in it: at its end";
    player.RunFrame();
    EXPECT_EQ(Got(), "later@2") << "a message for a later frame waits for it";
    // An answer posted while the end of the frame delivers waits for the next frame's start.
    posts = {"ask"};
    // In frame 3 the update posts to Other, which gets the message at that frame's end and posts
    // its answer then. That answer is not delivered in the same pass.
    player.RunFrame();
    EXPECT_EQ(Got(), "");
    player.RunFrame();
    EXPECT_EQ(Got(), "from-ask@4");
    player.OnUpdate -= onUpdate;
}

TEST_F(HostChannel, UnknownReceiversAndFailingOnesAreLoggedAndDeliveryGoesOn) {
    HostMessageChannel::AddReceiver("Bad", "M", [](const std::string&) { throw engine::FormatError("bad text"); });
    HostMessageChannel::Post("Nobody", "NativeSendMessage", "lost");
    HostMessageChannel::Post("Bad", "M", "boom");
    // Queued behind the two that fail, so its arrival shows that neither an unknown receiver nor a
    // throwing one stops the delivery.
    HostMessageChannel::Post("Starter", "NativeSendMessage", "kept");
    Frame();
    EXPECT_EQ(Got(), "kept@1");
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "host message for Nobody.NativeSendMessage dropped: no such receiver"));
    EXPECT_TRUE(log.ContainsText("bad text"));
    HostMessageChannel::RemoveReceiver(id);
    EXPECT_FALSE(HostMessageChannel::HasReceiver("Starter", "NativeSendMessage"));
}

TEST_F(HostChannel, OtherThreadsMayPost) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) HostMessageChannel::Post("Starter", "NativeSendMessage", "m");
        });
    // Joined before the frame runs, so all 4 * 250 messages are in the queue and one frame must
    // deliver 1000.
    for (auto& t : threads) t.join();
    Frame();
    EXPECT_EQ(got.size(), 1000u);
}

TEST_F(HostChannel, TheRecordingHostRecordsCallsAndAnswersAsScripted) {
    auto host = testhost::RecordingHost::Install("Starter");
    // A script may give the short class name; the call below uses the full one and still finds it.
    host->On("DeviceService", "isPad").Returns(true);
    host->On("com.tovik.quillbay.MyHostActivity", "initSDK").Sends("74$o^h", testhost::AfterSeconds(1.0));
    host->On("WeChatService", "login").Throws("no wechat");
    host->Lacks("MissingService");

    using engine::HostBridge;
    EXPECT_TRUE(HostBridge::CallStatic<bool>("com.tovik.quillbay.service.DeviceService", "isPad"));
    // No answer was scripted for this method, so the call gives an empty string and does not fail.
    EXPECT_EQ(HostBridge::CallStatic<std::string>("com.tovik.quillbay.service.DeviceService", "getClipboard"), "");
    HostBridge::CallStatic<void>("com.tovik.quillbay.MyHostActivity", "initSDK");
    EXPECT_THROW(HostBridge::CallStatic<void>("com.tovik.quillbay.service.WeChatService", "login", std::string("app")),
                 engine::HostException);
    // A class the host lacks fails differently from a scripted throw: the login call is in the
    // record below, this one is not.
    EXPECT_THROW(HostBridge::CallStatic<void>("com.tovik.quillbay.service.MissingService", "x"), engine::HostException);
    // A result of the wrong type is the host's failure.
    host->On("DeviceService", "getDeviceUuid").Returns(true);
    EXPECT_THROW(HostBridge::CallStatic<std::string>("com.tovik.quillbay.service.DeviceService", "getDeviceUuid"),
                 engine::HostException);
    // Still zero after the calls that threw, so a failing call must give its class back too.
    EXPECT_EQ(host->OpenClasses(), 0);
    EXPECT_EQ(host->CallTexts(),
              "DeviceService.isPad() DeviceService.getClipboard() MyHostActivity.initSDK() WeChatService.login(\"app\") "
              "DeviceService.getDeviceUuid()");

    // initSDK's answer comes one second after the call: at the frame that begins at 1.0.
    Frame();
    // The first two frames begin at 0 and 0.5, before the answer is due; the third begins at 1.0.
    Frame();
    EXPECT_EQ(Got(), "");
    Frame();
    EXPECT_EQ(Got(), "74$o^h@3");
}

// SetUp installs no host and TearDown removes the one a test installed, so the bridge has none
// here.
TEST_F(HostChannel, CallsWithoutAnInstalledHostFail) {
    EXPECT_THROW(engine::HostBridge::CallStatic<void>("com.tovik.quillbay.MyHostActivity", "initSDK"),
                 engine::HostException);
}

}  // namespace
