#pragma once
// The process's one network loop: a libcurl multi handle and the transfers on it.
//
// Two sides meet here. The main side (WebRequest, the frame tick) queues transfers and
// cancellations, and once per frame takes the finished transfers back and checks time-outs.
// The loop side owns the multi handle: it adds and removes easy handles, drives them, reads
// files, and queues what has finished. The two share only a mutex-guarded pair of queues, an
// atomic "something finished" flag and the transfers' atomic counters.
//
// The loop side runs either on a network thread (the default: it sleeps in curl_multi_poll
// until a socket is ready, a libcurl timer expires or the main side wakes it, so transfers
// move at network speed whatever the frame rate), or inside the frame tick on the main thread
// (one non-blocking curl_multi_perform per frame). The tick is registered with
// engine::FrameSystems on first use.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "engine/core/Lockstep.h"

namespace engine {
class WebRequest;
}

namespace engine::net {

class Transfer;

class NetLoop {
public:
    static NetLoop& Instance();
    // False before first use and after the loop has shut down at process exit.
    static bool Exists();

    NetLoop(const NetLoop&) = delete;
    NetLoop& operator=(const NetLoop&) = delete;

    // Main side.
    void Start(const std::shared_ptr<Transfer>& transfer, WebRequest* owner);
    // Detaches the owner; the loop drops the transfer (and its connection) on its side.
    void Cancel(const std::shared_ptr<Transfer>& transfer);
    void SetThreaded(bool on);
    bool threaded() const { return threaded_; }
    std::size_t InFlight() const { return inFlight_.size(); }
    // The per-frame work of the main side (and of the loop side when it is not threaded).
    void Tick();
    // The lockstep's check (main side): true when every transfer in flight has ended or has
    // moved no byte for Lockstep::StallSeconds().
    bool Settled(Lockstep::Clock::time_point now);

private:
    enum class Op { Add, Remove };
    struct Command {
        Op op;
        std::shared_ptr<Transfer> transfer;
    };

    NetLoop();
    ~NetLoop();

    void Post(Op op, const std::shared_ptr<Transfer>& transfer);
    void Detach(WebRequest* owner);
    void StartThread();
    void StopThread();

    // Loop side.
    void ThreadMain();
    void Pump();
    void ApplyCommands();
    void CollectFinished();
    void Finished(const std::shared_ptr<Transfer>& transfer);

    CURLM* multi_ = nullptr;

    std::mutex mutex_;
    std::vector<Command> commands_;                     // guarded by mutex_
    std::vector<std::shared_ptr<Transfer>> finished_;   // guarded by mutex_
    std::atomic<bool> hasFinished_{false};

    // Loop side only.
    std::vector<Command> commandBatch_;
    std::vector<std::shared_ptr<Transfer>> running_;

    // Main side only.
    std::vector<std::shared_ptr<Transfer>> finishedBatch_;
    std::vector<WebRequest*> inFlight_;
    bool threaded_ = true;
    int tickId_ = 0;
    int settlerId_ = 0;
    struct Watch {
        std::weak_ptr<const Transfer> transfer;
        std::uint64_t bytes;
        Lockstep::Clock::time_point since;  // when bytes last changed
    };
    std::vector<Watch> watched_;

    std::thread thread_;
    std::atomic<bool> stopThread_{false};
};

}  // namespace engine::net
