#pragma once
// The lockstep of the simulated clock. On the simulated clock a frame takes no real time, while
// the work the engine hands to other threads (file jobs, skeleton parses, archive extractions,
// network transfers) takes the real time it takes. Left alone, a result would be picked up after
// however many frames happened to run meanwhile (a different number on every run), and simulated
// time-outs would fire long before a loopback server could answer. A frame loop in lockstep calls
// Settle before each frame: it returns once that work has settled, so the frame at which a result
// arrives is the same on every run.
//
// Two kinds of work take part:
//   - work on a thread of its own holds a Work token from before its thread starts until its
//     result is stored (the token is released on the worker, after its done flag is set);
//   - systems that cannot count their work that way (the network loop) add a settler: a check
//     that says whether everything it runs has settled (a transfer settles when it has ended, or
//     when no byte has moved for StallSeconds() of real time: a peer that stalls does not hold
//     the clock, and its time-outs run on simulated time as they would without lockstep; a
//     transfer that has every announced byte waits up to FinishSeconds for its own end).
#include <chrono>
#include <cstddef>
#include <functional>

namespace engine {

class Lockstep {
public:
    // Real seconds without a byte after which a network transfer counts as stalled: by default
    // long enough for a loopback server on a busy machine to answer (a thread that reads or
    // writes a file can be held up for seconds while other processes flush theirs). A run whose
    // peer stalls on purpose (a test of a time-out) shortens it to ShortStallSeconds, so that
    // its simulated clock moves on after a second.
    static constexpr double DefaultStallSeconds = 10.0;
    static constexpr double ShortStallSeconds = 1.0;
    static double StallSeconds();
    static void SetStallSeconds(double seconds);  // any thread
    // Real seconds a transfer that has received every announced byte may take to end before
    // it counts as stalled: its end is the process's own work, which a busy machine delays.
    static constexpr double FinishSeconds = 30.0;

    // One unit of work in flight; movable, released once.
    class Work {
    public:
        Work() = default;
        Work(Work&& other) noexcept : held_(other.held_) { other.held_ = false; }
        Work& operator=(Work&& other) noexcept;
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;
        ~Work() { Release(); }
        // Counts the work as returned; later calls do nothing.
        void Release();

    private:
        friend class Lockstep;
        bool held_ = false;
    };

    // Counts one unit of work from now on (any thread).
    static Work Begin();
    static std::size_t WorkInFlight();

    using Clock = std::chrono::steady_clock;
    // True when everything the system runs has settled at the given moment. Main thread.
    using Settler = std::function<bool(Clock::time_point now)>;
    static int AddSettler(Settler settler);
    static void RemoveSettler(int id);

    // Waits until every unit of work has returned and every settler is settled, at most
    // maxSeconds of real time; false when the limit ended the wait. Main thread.
    static bool Settle(double maxSeconds);
};

}  // namespace engine
