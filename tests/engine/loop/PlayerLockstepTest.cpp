// A frame loop in lockstep on the simulated clock: the result of work started on another
// thread is there at the next frame, however long the work takes in real time; off the
// simulated clock, or without lockstep, the loop does not wait.
#include <atomic>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/Lockstep.h"
#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"

namespace {

class PlayerLockstepTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Time::UseSimulatedClock(1.0 / 30); }
    void TearDown() override {
        if (worker_.joinable()) worker_.join();
        engine::Time::Reset();
    }
    // Starts work that ends when release is set (or at once when it is already).
    void StartWork() {
        worker_ = std::thread([this, work = engine::Lockstep::Begin()]() mutable {
            while (!release_.load(std::memory_order_acquire)) std::this_thread::yield();
            done_.store(true, std::memory_order_release);
            work.Release();
        });
    }

    engine::Scene scene_;
    engine::Player player_{scene_};
    std::thread worker_;
    std::atomic<bool> release_{false};
    std::atomic<bool> done_{false};
};

TEST_F(PlayerLockstepTest, TheNextFrameFindsTheWorkDone) {
    player_.SetLockstep(true);
    StartWork();
    // The worker is let go from another thread while the frame waits for it.
    std::thread releaser([this] {
        std::atomic<std::uint64_t> sum{0};
        for (std::uint64_t i = 0; i < 5'000'000; ++i) sum.fetch_add(i, std::memory_order_relaxed);
        release_.store(true, std::memory_order_release);
    });
    bool seenAtUpdate = false;
    engine::Event<>::Handler onUpdate([&] { seenAtUpdate = done_.load(std::memory_order_acquire); });
    player_.OnUpdate += onUpdate;
    player_.RunFrame();
    EXPECT_TRUE(seenAtUpdate);
    releaser.join();
}

TEST_F(PlayerLockstepTest, WithoutLockstepTheFrameDoesNotWait) {
    StartWork();  // never released before the frames have run
    player_.RunFrames(3);
    EXPECT_FALSE(done_.load());
    EXPECT_EQ(engine::Lockstep::WorkInFlight(), 1u);
    release_.store(true);
    worker_.join();
    EXPECT_EQ(engine::Lockstep::WorkInFlight(), 0u);
}

}  // namespace
