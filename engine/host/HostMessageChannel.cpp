/*
 * Queues messages from the host, posted on any thread, and hands them to receivers on the main
 * thread. The first AddReceiver registers two frame systems: DeliverDue, which counts the passes
 * and takes what has come due, and DeliverPosted, which takes what Post queued at the end of the
 * frame. Until then messages wait in the queue. Both move their messages out under the mutex and
 * call the receivers after it is released.
 */
#include "engine/host/HostMessageChannel.h"

#include "engine/core/Text.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/FrameSystems.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

struct Pending {
    std::uint64_t seq;
    std::int64_t dueFrame;  // delivery pass at which it is due (or later)
    double dueTime;         // real time at which it is due, or < 0
    bool soon;              // Post: also due at the end of the frame that posts it
    std::string object, method, message;
};

struct ReceiverEntry {
    int id;
    std::string object, method;
    HostMessageChannel::Receiver receiver;
};

// The mutex guards pending, nextSeq and pass, since Enqueue reads and changes them on the posting
// thread.
struct Channel {
    std::mutex mutex;  // the host may post from another thread
    std::vector<Pending> pending;
    std::uint64_t nextSeq = 0;
    std::int64_t pass = 0;  // delivery passes run so far
    // Receivers are used on the main thread only.
    std::vector<ReceiverEntry> receivers;
    int nextId = 1;
    int tickId = 0;
    int endTickId = 0;
};

Channel& C() {
    static Channel c;
    return c;
}

void EnsureTick() {
    Channel& c = C();
    // An id of 0 means not registered yet; the test keeps later AddReceiver calls from adding the
    // systems twice.
    if (c.tickId == 0) c.tickId = FrameSystems::Add([] { HostMessageChannel::DeliverDue(); });
    if (c.endTickId == 0) c.endTickId = FrameSystems::AddEndOfFrame([] { HostMessageChannel::DeliverPosted(); });
}

void Enqueue(std::int64_t frames, double time, const std::string& object, const std::string& method,
             const std::string& message, bool soon = false) {
    Channel& c = C();
    std::lock_guard<std::mutex> lock(c.mutex);
    // At least one pass ahead: with pass at 10, frames 3 is due at pass 13, while 0 or a negative
    // number is due at 11.
    c.pending.push_back({c.nextSeq++, c.pass + std::max<std::int64_t>(frames, 1), time, soon, object, method, message});
}

void Deliver(const std::vector<Pending>& due) {
    Channel& c = C();
    for (const Pending& p : due) {
        // Looked up per message: a receiver may go away (or come) while others run.
        HostMessageChannel::Receiver receiver;
        // The function is copied, so a receiver that removes itself does not destroy the code it
        // is running in. AddReceiver leaves at most one entry per object and method.
        for (const ReceiverEntry& e : c.receivers)
            if (e.object == p.object && e.method == p.method) receiver = e.receiver;
        if (!receiver) {
            Log::Warning("host message for " + p.object + "." + p.method + " dropped: no such receiver");
            continue;
        }
        // A standard exception ends only its own message; the rest of the batch, already taken off
        // the queue, is still delivered.
        try {
            receiver(p.message);
        } catch (const std::exception& e) {
            Log::Exception(std::string("host message ") + p.object + "." + p.method + "(\"" + LogExcerpt(p.message) +
                           "\") failed: " + e.what());
        }
    }
}

}  // namespace

int HostMessageChannel::AddReceiver(const std::string& objectName, const std::string& methodName, Receiver receiver) {
    Channel& c = C();
    EnsureTick();
    // A new receiver replaces the one for the same object and method. The old id then matches
    // nothing, so its holder cannot remove the successor by mistake.
    c.receivers.erase(std::remove_if(c.receivers.begin(), c.receivers.end(),
                                     [&](const ReceiverEntry& e) { return e.object == objectName && e.method == methodName; }),
                      c.receivers.end());
    const int id = c.nextId++;
    c.receivers.push_back({id, objectName, methodName, std::move(receiver)});
    return id;
}

void HostMessageChannel::RemoveReceiver(int id) {
    Channel& c = C();
    c.receivers.erase(std::remove_if(c.receivers.begin(), c.receivers.end(), [&](const ReceiverEntry& e) { return e.id == id; }),
                      c.receivers.end());
}

bool HostMessageChannel::HasReceiver(const std::string& objectName, const std::string& methodName) {
    const Channel& c = C();
    return std::any_of(c.receivers.begin(), c.receivers.end(),
                       [&](const ReceiverEntry& e) { return e.object == objectName && e.method == methodName; });
}

void HostMessageChannel::Post(const std::string& objectName, const std::string& methodName, const std::string& message) {
    Enqueue(1, -1.0, objectName, methodName, message, true);
}

void HostMessageChannel::PostAfterFrames(std::int64_t frames, const std::string& objectName, const std::string& methodName,
                                         const std::string& message) {
    Enqueue(frames, -1.0, objectName, methodName, message);
}

void HostMessageChannel::PostAtTime(double realtime, const std::string& objectName, const std::string& methodName,
                                    const std::string& message) {
    // Never within the frame that posts it: at the next frame at the earliest.
    Enqueue(1, realtime, objectName, methodName, message);
}

std::size_t HostMessageChannel::PendingCount() {
    Channel& c = C();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.pending.size();
}

void HostMessageChannel::DeliverDue() {
    Channel& c = C();
    std::vector<Pending> due;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        // Counted before the early return, so that passes with an empty queue count too.
        ++c.pass;
        if (c.pending.empty()) return;
        // Read once for both loops below: with a later time in the second, a message could come
        // due in between and be erased without being delivered.
        const double now = Time::RealtimeSinceStartup();
        auto isDue = [&](const Pending& p) { return p.dueFrame <= c.pass && (p.dueTime < 0 || p.dueTime <= now); };
        for (const Pending& p : c.pending)
            if (isDue(p)) due.push_back(p);
        c.pending.erase(std::remove_if(c.pending.begin(), c.pending.end(), isDue), c.pending.end());
    }
    // Called without the lock, because a receiver may post again and the mutex is not recursive.
    // Such a message joins the queue and is not part of this batch.
    Deliver(due);
}

void HostMessageChannel::DeliverPosted() {
    Channel& c = C();
    std::vector<Pending> due;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.pending.empty()) return;
        // Neither pass nor time is looked at here. A Post message queued after this point, even by
        // a receiver running below, goes out with the next DeliverDue.
        auto isDue = [](const Pending& p) { return p.soon; };
        for (const Pending& p : c.pending)
            if (isDue(p)) due.push_back(p);
        c.pending.erase(std::remove_if(c.pending.begin(), c.pending.end(), isDue), c.pending.end());
    }
    Deliver(due);
}

// Keeps the frame systems, the pass count and the id counters: the systems stay registered, and an
// id from before the reset cannot match a newer receiver.
void HostMessageChannel::Reset() {
    Channel& c = C();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.pending.clear();
    }
    c.receivers.clear();
}

}  // namespace engine
