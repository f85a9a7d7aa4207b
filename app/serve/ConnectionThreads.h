#pragma once
// The task queue of a loopback cpp-httplib server: a thread for every open connection.
//
// cpp-httplib runs each accepted connection as one task, from its first request to its close,
// and a connection that sends nothing holds its task for the whole keep-alive time. Its own
// pool has a fixed number of threads (one per core), so a handful of idle connections (a
// browser keeps several open) left every new request waiting in line for seconds. Here a task
// that finds no free thread gets a new one, up to maxThreads; threads are kept for later
// connections until the queue shuts down. Beyond maxThreads open connections, new ones wait
// for a thread as before.
//
// The companion of the thread-per-connection queue is a listening backlog deep enough for a
// burst of connections (ListenBacklog): with cpp-httplib's own backlog of 5, connections
// past it wait for the client to send its SYN again, a second later.
#include <sys/socket.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace host::serve {

class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t maxThreads);
    ~ConnectionThreads() override;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then joins every thread.
    void shutdown() override;

    // Threads started so far.
    std::size_t threadCount() const;

    // Makes server create its tasks here and listen with a backlog of ListenBacklog once it is
    // bound. Call before binding, in place of ReuseAddressOnly (which it includes); after a
    // successful bind_to_port or bind_to_any_port, call DeepenBacklog with the bound port.
    static void Install(httplib::Server& server, std::size_t maxThreads, std::vector<int>& socketsSeen);
    static void DeepenBacklog(const std::vector<int>& socketsSeen, int port);
    static constexpr int ListenBacklog = SOMAXCONN;

private:
    void Work();

    const std::size_t maxThreads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t waiting_ = 0;  // threads waiting for a job
    bool shutdown_ = false;
};

}  // namespace host::serve
