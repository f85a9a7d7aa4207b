// The lockstep of the simulated clock: Settle waits for every unit of work until its token is
// released on the worker, and for every settler; a limit of zero reports work that is still
// out instead of waiting.
#include <atomic>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/Lockstep.h"

namespace {

using engine::Lockstep;

TEST(LockstepTest, SettleReturnsOnlyOnceEveryWorkerHasReleasedItsWork) {
    ASSERT_TRUE(Lockstep::Settle(0.0));
    std::atomic<int> results{0};
    std::thread workers[4];
    for (auto& w : workers) {
        w = std::thread([&results, work = Lockstep::Begin()]() mutable {
            // Work that takes a while, then its result, then the token.
            std::atomic<std::uint64_t> sum{0};
            for (std::uint64_t i = 0; i < 2'000'000; ++i) sum.fetch_add(i, std::memory_order_relaxed);
            results.fetch_add(1, std::memory_order_relaxed);
            work.Release();
            work.Release();  // once only
        });
    }
    EXPECT_TRUE(Lockstep::Settle(30.0));
    EXPECT_EQ(results.load(), 4);
    EXPECT_EQ(Lockstep::WorkInFlight(), 0u);
    for (auto& w : workers) w.join();
}

TEST(LockstepTest, WorkStillOutOrASettlerNotSettledEndsAZeroLimitWithFalse) {
    {
        Lockstep::Work work = Lockstep::Begin();
        EXPECT_EQ(Lockstep::WorkInFlight(), 1u);
        EXPECT_FALSE(Lockstep::Settle(0.0));
        Lockstep::Work moved = std::move(work);  // the token moves, the count stays
        EXPECT_EQ(Lockstep::WorkInFlight(), 1u);
    }
    EXPECT_EQ(Lockstep::WorkInFlight(), 0u);  // released when its last holder went

    bool settled = false;
    int asked = 0;
    const int id = Lockstep::AddSettler([&](Lockstep::Clock::time_point) {
        ++asked;
        return settled;
    });
    EXPECT_FALSE(Lockstep::Settle(0.0));
    settled = true;
    EXPECT_TRUE(Lockstep::Settle(0.0));
    Lockstep::RemoveSettler(id);
    settled = false;
    const int before = asked;
    EXPECT_TRUE(Lockstep::Settle(0.0));  // removed: no longer asked
    EXPECT_EQ(asked, before);
}

}  // namespace
