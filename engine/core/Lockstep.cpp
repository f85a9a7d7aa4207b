/*
 * Counts the work handed to other threads under a mutex and lets the main thread sleep until the
 * count is zero. Begin raises the count; a token's Release lowers it and wakes Settle, which then
 * polls the settlers until one pass finds them all settled or the deadline is over. The settler
 * list has no lock, so it stays with the main thread.
 */
#include "engine/core/Lockstep.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable returned;
    std::size_t inFlight = 0;  // guarded by mutex
    // Main thread only.
    std::vector<std::pair<int, Lockstep::Settler>> settlers;
    int nextId = 1;
};

State& S() {
    static State state;
    return state;
}

std::atomic<double> stallSeconds{Lockstep::DefaultStallSeconds};

}  // namespace

Lockstep::Work& Lockstep::Work::operator=(Work&& other) noexcept {
    if (this != &other) {
        // Gives back the unit this token already holds before taking over the other one; otherwise
        // its count would never come down and Settle would run into its limit.
        Release();
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

void Lockstep::Work::Release() {
    if (!held_) return;
    held_ = false;
    State& s = S();
    {
        // Lowered under the mutex, so that the change cannot fall between Settle's look at the
        // count and its going to sleep, which would lose the wake-up.
        std::lock_guard lock(s.mutex);
        --s.inFlight;
    }
    s.returned.notify_all();
}

Lockstep::Work Lockstep::Begin() {
    State& s = S();
    {
        std::lock_guard lock(s.mutex);
        ++s.inFlight;
    }
    Work work;
    work.held_ = true;
    return work;
}

double Lockstep::StallSeconds() { return stallSeconds.load(std::memory_order_relaxed); }

void Lockstep::SetStallSeconds(double seconds) { stallSeconds.store(seconds, std::memory_order_relaxed); }

std::size_t Lockstep::WorkInFlight() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.inFlight;
}

int Lockstep::AddSettler(Settler settler) {
    State& s = S();
    const int id = s.nextId++;
    s.settlers.emplace_back(id, std::move(settler));
    return id;
}

void Lockstep::RemoveSettler(int id) {
    auto& list = S().settlers;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == id) {
            list.erase(it);
            return;
        }
    }
}

bool Lockstep::Settle(double maxSeconds) {
    State& s = S();
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(maxSeconds));
    {
        std::unique_lock lock(s.mutex);
        if (!s.returned.wait_until(lock, deadline, [&] { return s.inFlight == 0; })) return false;
    }
    // The settlers watch work that reports no completion to wait on (bytes moving on the network
    // thread): they are asked again every few hundred microseconds.
    for (;;) {
        const auto now = Clock::now();
        bool settled = true;
        for (const auto& entry : s.settlers) {
            if (!entry.second(now)) {
                settled = false;
                break;
            }
        }
        if (settled) return true;
        // Tested after the settlers, so that even a limit of 0 asks them once when no work is in
        // flight.
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
}

}  // namespace engine
