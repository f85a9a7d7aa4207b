/*
 * Runs transfers through one libcurl multi handle, split into a main-thread side and a loop side.
 * Start and Cancel queue commands under mutex_; Pump applies them, lets libcurl work and queues
 * what has ended; Tick, once per frame, hands those outcomes to their requests and ends the ones
 * that timed out. Pump runs on the network thread, or inside Tick when threading is off, so
 * running_ and the multi handle's transfers have one user at a time. inFlight_ and each transfer's
 * owner belong to the main thread, while the two queues are the shared ground.
 */
#include "engine/net/NetLoop.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/core/FrameSystems.h"
#include "engine/core/Time.h"
#include "engine/net/Transfer.h"
#include "engine/net/WebRequest.h"

namespace engine::net {

namespace {
// Lets Exists answer without calling Instance, which would create the loop.
std::atomic<bool> g_exists{false};

// How long the network thread sleeps in curl_multi_poll when nothing at all happens; libcurl
// shortens it to its own next timer, and a new command wakes it at once.
constexpr int IdlePollMs = 1000;
}  // namespace

NetLoop& NetLoop::Instance() {
    static NetLoop loop;
    return loop;
}

bool NetLoop::Exists() { return g_exists.load(std::memory_order_acquire); }

NetLoop::NetLoop() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    if (!multi_) throw IOError("cannot create the libcurl multi handle");
    commands_.reserve(32);
    commandBatch_.reserve(32);
    finished_.reserve(32);
    finishedBatch_.reserve(32);
    inFlight_.reserve(32);
    tickId_ = FrameSystems::Add([this] { Tick(); });
    settlerId_ = Lockstep::AddSettler([this](Lockstep::Clock::time_point now) { return Settled(now); });
    g_exists.store(true, std::memory_order_release);
}

NetLoop::~NetLoop() {
    g_exists.store(false, std::memory_order_release);
    // The thread must be gone before running_ and the handles are touched below, since they are
    // its own while it runs.
    StopThread();
    FrameSystems::Remove(tickId_);
    Lockstep::RemoveSettler(settlerId_);
    for (auto& t : running_) curl_multi_remove_handle(multi_, t->easy);
    running_.clear();
    commands_.clear();
    commandBatch_.clear();
    finished_.clear();
    curl_multi_cleanup(multi_);
}

void NetLoop::Start(const std::shared_ptr<Transfer>& transfer, WebRequest* owner) {
    transfer->owner = owner;
    // A bare pointer that Tick and Settled dereference: a request has to leave this list, by
    // Cancel or by its outcome, before it is destroyed.
    inFlight_.push_back(owner);
    if (threaded_ && !thread_.joinable()) StartThread();
    Post(Op::Add, transfer);
}

void NetLoop::Cancel(const std::shared_ptr<Transfer>& transfer) {
    if (transfer->owner) Detach(transfer->owner);
    // The transfer may already sit in finished_; the null owner is what makes Tick pass over it.
    // The queued command shares ownership, so the transfer lives until the loop side has dealt
    // with it.
    transfer->owner = nullptr;
    Post(Op::Remove, transfer);
}

void NetLoop::Post(Op op, const std::shared_ptr<Transfer>& transfer) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back({op, transfer});
    }
    if (threaded_) curl_multi_wakeup(multi_);
}

void NetLoop::Detach(WebRequest* owner) {
    auto it = std::find(inFlight_.begin(), inFlight_.end(), owner);
    if (it == inFlight_.end()) return;
    *it = inFlight_.back();
    // The last entry fills the gap, so the order of the list is not kept.
    inFlight_.pop_back();
}

void NetLoop::SetThreaded(bool on) {
    if (on == threaded_) return;
    if (!inFlight_.empty()) throw InvalidOperationError("the network loop cannot change threads while transfers are in flight");
    if (on) {
        threaded_ = true;
        StartThread();
    } else {
        StopThread();
        threaded_ = false;
    }
}

void NetLoop::StartThread() {
    if (thread_.joinable()) return;
    stopThread_.store(false);
    thread_ = std::thread([this] { ThreadMain(); });
}

void NetLoop::StopThread() {
    if (!thread_.joinable()) return;
    stopThread_.store(true);
    // Without the wake-up the join could wait out a whole idle poll.
    curl_multi_wakeup(multi_);
    thread_.join();
}

void NetLoop::Tick() {
    if (!threaded_) Pump();

    if (hasFinished_.load(std::memory_order_acquire)) {
        {
            std::lock_guard lock(mutex_);
            // The batch is taken under the lock but handed out after it is released, so a request
            // that starts or cancels a transfer from TakeOutcome can enter Post. The flag is
            // cleared under the same lock that Finished sets it under, so no outcome is left
            // behind unnoticed.
            finishedBatch_.swap(finished_);
            hasFinished_.store(false, std::memory_order_relaxed);
        }
        for (auto& t : finishedBatch_) {
            WebRequest* owner = t->owner;
            if (!owner) continue;  // cancelled meanwhile
            t->owner = nullptr;
            // Detached before the outcome is delivered: if the request starts again from there,
            // its new entry is not the one removed.
            Detach(owner);
            owner->TakeOutcome(*t);
        }
        finishedBatch_.clear();
    }

    if (inFlight_.empty()) return;
    // Timeouts come after the outcomes, so a transfer whose result was just delivered is no longer
    // in the list to be timed out.
    const double now = Time::RealtimeSinceStartup();
    // Backwards: ending a request moves the last entry into its slot, which was checked already.
    for (std::size_t i = inFlight_.size(); i-- > 0;) {
        WebRequest* r = inFlight_[i];
        if (r->TimedOut(now)) r->FinishHere(WebRequest::Result::ConnectionError, WebRequest::TimeoutError);
    }
}

// Says whether the frames may go on. A transfer holds them while its byte count has moved
// recently: with a stall limit of 2 s, one that last moved 1.5 s ago still holds, one silent for 2
// s does not. The watch list is rebuilt on each call, which drops transfers that have ended, and a
// transfer seen for the first time counts from now.
bool NetLoop::Settled(Lockstep::Clock::time_point now) {
    const auto seconds = [](double s) {
        return std::chrono::duration_cast<Lockstep::Clock::duration>(std::chrono::duration<double>(s));
    };
    const auto stall = seconds(Lockstep::StallSeconds());
    const auto finishing = seconds(Lockstep::FinishSeconds);
    std::vector<Watch> watched;
    bool settled = true;
    for (WebRequest* r : inFlight_) {
        const std::shared_ptr<const Transfer> t = r->transfer_;
        if (!t || t->ended.load(std::memory_order_acquire)) continue;
        const std::uint64_t downloaded = t->downloaded.load(std::memory_order_relaxed);
        const std::uint64_t bytes = t->uploaded.load(std::memory_order_relaxed) + downloaded;
        Watch w{t, bytes, now};
        for (const Watch& old : watched_)
            if (old.transfer.lock() == t && old.bytes == bytes) w.since = old.since;
        // Every announced byte is in: what is left is the loop's own work (the completion), not
        // a peer that stalls, so it holds the frames however busy the machine is (within reason).
        const std::uint64_t expected = t->expected.load(std::memory_order_relaxed);
        // An expected size of 0 gives nothing to compare with, so such a transfer stays under the
        // stall limit.
        const bool allIn = expected > 0 && downloaded >= expected;
        if (now - w.since < (allIn ? finishing : stall)) settled = false;
        watched.push_back(w);
    }
    watched_.swap(watched);
    return settled;
}

// ---- Loop side ----

void NetLoop::ThreadMain() {
    while (!stopThread_.load(std::memory_order_acquire)) {
        Pump();
        // A wake-up sent between Pump and this call is not lost: libcurl makes the next poll
        // return at once.
        curl_multi_poll(multi_, nullptr, 0, IdlePollMs, nullptr);
    }
}

void NetLoop::Pump() {
    ApplyCommands();
    if (!running_.empty()) {
        int stillRunning = 0;
        curl_multi_perform(multi_, &stillRunning);
        CollectFinished();
    }
}

void NetLoop::ApplyCommands() {
    {
        std::lock_guard lock(mutex_);
        if (commands_.empty()) return;
        // commandBatch_ was left empty by the last round, so the swap gives the main thread an
        // empty queue and keeps both buffers' capacity.
        commandBatch_.swap(commands_);
    }
    for (auto& cmd : commandBatch_) {
        const std::shared_ptr<Transfer>& t = cmd.transfer;
        if (cmd.op == Op::Add) {
            if (t->result != WebRequest::Result::InProgress) {
                Finished(t);  // refused before it started
            } else if (t->kind == Transfer::Kind::File) {
                // The whole read happens here, so the commands behind it and the running transfers
                // wait for it.
                t->ReadFile();
                Finished(t);
            } else if (CURLMcode mc = curl_multi_add_handle(multi_, t->easy); mc != CURLM_OK) {
                t->Fail(WebRequest::Result::ConnectionError, curl_multi_strerror(mc));
                Finished(t);
            } else {
                running_.push_back(t);
            }
        } else {
            auto it = std::find(running_.begin(), running_.end(), t);
            if (it == running_.end()) continue;  // already finished on this side
            // Removing an unfinished transfer closes its connection.
            curl_multi_remove_handle(multi_, t->easy);
            // The easy handle may be freed only once it is out of the multi handle. No outcome is
            // queued for a cancelled transfer.
            curl_easy_cleanup(t->easy);
            t->easy = nullptr;
            *it = std::move(running_.back());
            running_.pop_back();
        }
    }
    commandBatch_.clear();
}

void NetLoop::CollectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // Removing the handle invalidates `msg`, so its values are copied out first.
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& t) { return t->easy == easy; });
        if (it == running_.end()) continue;
        std::shared_ptr<Transfer> t = std::move(*it);
        *it = std::move(running_.back());
        running_.pop_back();
        t->Complete(code);
        curl_multi_remove_handle(multi_, easy);
        Finished(t);
    }
}

// Hands the transfer over to the main thread. Everything the loop side writes to it must be
// written before this call, since the lock around finished_ is what makes those writes visible to
// Tick.
void NetLoop::Finished(const std::shared_ptr<Transfer>& transfer) {
    transfer->ended.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    finished_.push_back(transfer);
    hasFinished_.store(true, std::memory_order_release);
}

}  // namespace engine::net
