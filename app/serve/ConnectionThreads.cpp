#include "app/serve/ConnectionThreads.h"

#include <netinet/in.h>

#include <system_error>
#include <utility>

namespace host::serve {

ConnectionThreads::ConnectionThreads(std::size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    // Each waiting thread takes one job; a job beyond them gets a thread of its own.
    if (jobs_.size() > waiting_ && threads_.size() < maxThreads_) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had now: the job waits for one that is free.
        }
    }
    wake_.notify_one();
}

void ConnectionThreads::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& t : threads) t.join();
}

std::size_t ConnectionThreads::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void ConnectionThreads::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        wake_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
        --waiting_;
        if (jobs_.empty()) return;  // shut down with nothing left to run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void ConnectionThreads::Install(httplib::Server& server, std::size_t maxThreads, std::vector<int>& socketsSeen) {
    server.new_task_queue = [maxThreads] { return new ConnectionThreads(maxThreads); };
    // The socket options hook sees every socket the server makes for listening: the one that
    // ends up bound is among them.
    server.set_socket_options([&socketsSeen](socket_t s) {
        int yes = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        socketsSeen.push_back(s);
    });
}

void ConnectionThreads::DeepenBacklog(const std::vector<int>& socketsSeen, int port) {
    for (int s : socketsSeen) {
        int listening = 0;
        socklen_t n = sizeof listening;
        if (::getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, &listening, &n) != 0 || !listening) continue;
        sockaddr_storage address{};
        socklen_t len = sizeof address;
        if (::getsockname(s, reinterpret_cast<sockaddr*>(&address), &len) != 0) continue;
        int bound = -1;
        if (address.ss_family == AF_INET) bound = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        else if (address.ss_family == AF_INET6) bound = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        // Listening again on a listening socket only sets its backlog.
        if (bound == port) ::listen(s, ListenBacklog);
    }
}

}  // namespace host::serve
