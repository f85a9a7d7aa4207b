// The network loop's part of the lockstep: Settle returns once the transfers in flight have
// ended, so the frame after it hands every answer over; a transfer whose peer stalls counts as
// settled after Lockstep::StallSeconds() without a byte, so a stalled peer does not hold the
// frames (its time-out then runs on simulated time).
#include <gtest/gtest.h>

#include "engine/core/FrameSystems.h"
#include "engine/core/Lockstep.h"
#include "engine/net/WebRequest.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/TestServer.h"

namespace {

TEST(NetLockstepTest, SettleWaitsForTheTransfersAndTheNextTickHandsThemOver) {
    nettest::TempDir dir;
    const engine::Bytes content = nettest::RandomBytes(2 * 1024 * 1024);
    nettest::WriteFile(dir / "big.bin", content);
    testsupport::TestServer server(dir.path().string());
    engine::WebRequest a(server.Url("/big.bin"));
    engine::WebRequest b(server.Url("/echo"));
    a.Send();
    b.Send();
    ASSERT_TRUE(engine::Lockstep::Settle(30.0));
    engine::FrameSystems::RunAll();
    EXPECT_TRUE(a.IsDone());
    EXPECT_TRUE(b.IsDone());
    EXPECT_TRUE(a.data() == content);
    EXPECT_EQ(engine::WebRequest::InFlightCount(), 0u);
}

TEST(NetLockstepTest, AStalledPeerCountsAsSettledAfterTheStallTime) {
    testsupport::TestServer server;
    server.SetBehaviour("/bytes/1000", {.stallAfter = 10});
    engine::WebRequest r(server.Url("/bytes/1000"));
    r.Send();
    const auto start = engine::Lockstep::Clock::now();
    ASSERT_TRUE(engine::Lockstep::Settle(30.0));
    const double waited = std::chrono::duration<double>(engine::Lockstep::Clock::now() - start).count();
    EXPECT_GE(waited, engine::Lockstep::StallSeconds());
    engine::FrameSystems::RunAll();
    EXPECT_FALSE(r.IsDone());
    // Settled once, it holds no later frame: the next settle returns at once.
    const auto again = engine::Lockstep::Clock::now();
    ASSERT_TRUE(engine::Lockstep::Settle(30.0));
    EXPECT_LT(std::chrono::duration<double>(engine::Lockstep::Clock::now() - again).count(), engine::Lockstep::StallSeconds());
    r.Abort();
}

}  // namespace
