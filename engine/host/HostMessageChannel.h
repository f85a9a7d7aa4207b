#pragma once
// The channel from the host to the app: a string for a named method of a named receiver (the
// name of the scene object that carries it), the way a platform host addresses a game object.
// The host may post from any thread; messages are queued and delivered on the main thread at
// the start of a later frame (FrameSystems), in the order they were posted:
//   - Post: at the end of the frame that posts it (after the components' late phase), or at
//     the start of the next frame when it is posted after that point or between frames;
//   - PostAfterFrames(n, ...): at the n-th frame from now (n < 1 counts as 1);
//   - PostAtTime(t, ...): at the first frame whose start finds Time::RealtimeSinceStartup() >= t
//     (on the simulated clock, a simulated time).
// A message posted while messages are delivered waits for the next delivery. A message for a
// receiver that is not registered is dropped with a warning; an exception from a receiver is
// logged and the other messages are still delivered.
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class HostMessageChannel {
public:
    using Receiver = std::function<void(const std::string& message)>;

    // Registers the receiver of (objectName, methodName); a later registration of the same pair
    // replaces it. Returns an id for RemoveReceiver.
    static int AddReceiver(const std::string& objectName, const std::string& methodName, Receiver receiver);
    static void RemoveReceiver(int id);
    static bool HasReceiver(const std::string& objectName, const std::string& methodName);

    static void Post(const std::string& objectName, const std::string& methodName, const std::string& message);
    static void PostAfterFrames(std::int64_t frames, const std::string& objectName, const std::string& methodName,
                                const std::string& message);
    static void PostAtTime(double realtime, const std::string& objectName, const std::string& methodName,
                           const std::string& message);

    // Messages waiting for delivery.
    static std::size_t PendingCount();
    // Delivers what is due; the frame loop calls this once per frame (through FrameSystems).
    static void DeliverDue();
    // Delivers the messages of Post waiting so far; the frame loop calls this at the end of
    // every frame (through FrameSystems).
    static void DeliverPosted();
    // Drops every waiting message and every receiver (tests).
    static void Reset();
};

}  // namespace engine
