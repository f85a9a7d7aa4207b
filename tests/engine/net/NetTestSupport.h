#pragma once
// Helpers of the network tests: random bytes and the frame driver that advances transfers
// until a condition holds (temporary folders and file writing come from tests/support).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "engine/core/Bytes.h"
#include "engine/core/FrameSystems.h"
#include "tests/support/TempDir.h"

namespace nettest {

using testsupport::TempDir;
using testsupport::WriteFile;

inline engine::Bytes RandomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    engine::Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Runs frames (FrameSystems::RunAll) until done() holds. Transfers move on the network thread
// (or inside the frame tick), so the loop yields between frames instead of sleeping; it gives
// up after a bounded number of frames or two minutes of real time, whichever comes first
// (bounds that only stop a hung test).
template <class Done>
bool RunFramesUntil(Done done, long maxFrames = 50'000'000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (long i = 0; i < maxFrames; ++i) {
        engine::FrameSystems::RunAll();
        if (done()) return true;
        if ((i & 255) == 0 && std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return false;
}

// Spins (yield) until done() holds, without running frames.
template <class Done>
bool SpinUntil(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace nettest
