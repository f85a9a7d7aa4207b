#pragma once
// Helpers of the network tests: a temporary folder, file writing, and the frame driver that
// advances transfers until a condition holds.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "engine/core/Bytes.h"
#include "engine/core/FrameSystems.h"

namespace nettest {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("qb-net-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const engine::Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline engine::Bytes RandomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    engine::Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Runs frames (FrameSystems::RunAll) until done() holds. Transfers move on the network thread
// (or inside the frame tick), so the loop yields between frames instead of sleeping; it gives
// up after a bounded number of frames or 10 seconds of real time, whichever comes first.
template <class Done>
bool RunFramesUntil(Done done, long maxFrames = 50'000'000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace nettest
