#pragma once
// The engine's asynchronous file work. Each job runs its work on a thread of its own; the
// work touches only its own data (the job's captured state). When the work has returned, the
// worker sets the job's done flag (release); the main thread polls the flags (acquire) once
// per frame through an engine::FrameSystems tick and runs the job's finish step there, where
// engine state may be touched. A finish step is therefore never run before the next frame.
#include <cstddef>
#include <functional>

namespace engine {

class WorkerJobs {
public:
    using Work = std::function<void()>;
    using Finish = std::function<void()>;

    // Starts work on a new thread; finish runs on the main thread at the first frame tick
    // after work has returned. An exception escaping work is logged there as an error and
    // finish still runs.
    static void Start(Work work, Finish finish);
    // Runs finish at the next frame tick, without a thread.
    static void Defer(Finish finish);

    // The frame tick (registered with FrameSystems on first use).
    static void Poll();

    // Jobs started whose finish step has not run yet.
    static std::size_t PendingCount();
    // True when every started job's work has returned (their finish steps may still wait
    // for the frame tick). For tests that wait for the workers without running a frame.
    static bool AllWorkReturned();
};

}  // namespace engine
