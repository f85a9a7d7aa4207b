/*
 * Keeps all jobs in one process-wide list without a lock, so Start, Defer, Poll and both queries
 * must run on one thread; a worker reaches only its own Job. Start adds a job with a thread, Defer
 * one already marked done. Poll takes out the done ones, joins them, logs a caught exception and
 * runs the finish steps.
 */
#include "engine/assets/WorkerJobs.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/FrameSystems.h"
#include "engine/core/Lockstep.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

struct Job {
    std::thread thread;
    std::atomic<bool> done{false};
    std::exception_ptr error;  // written by the worker before done
    WorkerJobs::Finish finish;
};

struct Jobs {
    std::vector<std::unique_ptr<Job>> list;
    bool registered = false;
    // Destroying a joinable std::thread would end the program, so workers still running at exit
    // are joined; their finish steps are not run.
    ~Jobs() {
        for (auto& j : list)
            if (j->thread.joinable()) j->thread.join();
    }
};

Jobs& J() {
    static Jobs jobs;
    return jobs;
}

void EnsureTick() {
    Jobs& j = J();
    if (j.registered) return;
    j.registered = true;
    FrameSystems::Add(&WorkerJobs::Poll);
}

}  // namespace

void WorkerJobs::Start(Work work, Finish finish) {
    EnsureTick();
    auto job = std::make_unique<Job>();
    job->finish = std::move(finish);
    // The worker can keep this plain pointer because the Job stays at its heap address while the
    // vector grows.
    Job* raw = job.get();
    J().list.push_back(std::move(job));
    // The lockstep of the simulated clock waits for the work (see engine/core/Lockstep.h).
    raw->thread = std::thread([raw, w = std::move(work), token = Lockstep::Begin()]() mutable {
        // An exception leaving a thread function would end the program, so it is carried to Poll.
        try {
            w();
        } catch (...) {
            raw->error = std::current_exception();
        }
        // Publishes error and the results of the work to the acquire load in Poll. It precedes
        // token.Release, so the flag is already set when the token goes.
        raw->done.store(true, std::memory_order_release);
        token.Release();
    });
}

void WorkerJobs::Defer(Finish finish) {
    EnsureTick();
    auto job = std::make_unique<Job>();
    job->finish = std::move(finish);
    job->done.store(true, std::memory_order_release);
    J().list.push_back(std::move(job));
}

void WorkerJobs::Poll() {
    auto& list = J().list;
    // Done jobs are moved out before any finish step runs, since a step calling Start pushes into
    // list and could invalidate the iterators.
    std::vector<std::unique_ptr<Job>> finished;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->done.load(std::memory_order_acquire)) {
            finished.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    // Finish steps may start new jobs; those wait for the next tick.
    for (auto& job : finished) {
        if (job->thread.joinable()) job->thread.join();
        if (job->error) {
            try {
                std::rethrow_exception(job->error);
            } catch (const std::exception& e) {
                Log::Error(std::string("asynchronous asset work failed: ") + e.what());
            } catch (...) {
                Log::Error("asynchronous asset work failed");
            }
        }
        if (!job->finish) continue;
        try {
            job->finish();
        } catch (const std::exception& e) {
            Log::Exception(std::string("asynchronous asset work: ") + e.what());
        } catch (...) {
            Log::Exception("asynchronous asset work: unknown error");
        }
    }
}

std::size_t WorkerJobs::PendingCount() { return J().list.size(); }

bool WorkerJobs::AllWorkReturned() {
    for (const auto& j : J().list)
        if (!j->done.load(std::memory_order_acquire)) return false;
    return true;
}

}  // namespace engine
