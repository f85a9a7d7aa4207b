#pragma once
// Parses a skeleton file on a worker thread of its own. The worker stores its result (the
// skeleton data, or the error text of a failed parse) and then sets isDone with release
// ordering; the main thread polls isDone with acquire ordering once per frame through a
// Scheduler frame listener (OnTick) and hands the result on there: the skeleton data to
// completeEvent, or, after logging an error that names the data, the error text to
// errorEvent (completeEvent is then not called).
//
// The worker reads nothing but the fields Parse stored before it started, and holds the
// parser alive until it ends. StopParse abandons a parse whose result has not been handed
// over yet (whether or not the worker has finished): the worker is left to finish on its own,
// its result is dropped and no delegate is called.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/res/SkeletonDataSyncParser.h"

namespace Tovik {

class SkeletonDataAsyncParser : public SkeletonDataSyncParser,
                                public std::enable_shared_from_this<SkeletonDataAsyncParser> {
public:
    using ErrorListener = engine::Delegate<void(const std::string& error)>;

    SkeletonDataAsyncParser() = default;
    ~SkeletonDataAsyncParser() override;

    // Set by the worker once _skeletonData (or the error) is stored.
    std::atomic<bool> isDone{false};
    // Called on the main thread, in the order they were added, when the parse fails.
    std::vector<ErrorListener> errorEvent;

    // Starts the worker and registers OnTick with the Scheduler; returns absent. The parser
    // must be held by a std::shared_ptr. Raises engine::InvalidOperationError when no
    // Scheduler is running or a parse was started already.
    SkeletonDataPtr StartParse() override;
    void StopParse() override;

    // Main thread, once per frame: once the worker is done, unregisters itself and completes.
    void OnTick(float deltaTime);

    // Started, and neither handed on nor stopped yet.
    bool isParsing() const { return _started && !_finished && !_stopped; }
    bool isStopped() const { return _stopped; }
    // The error text of a failed parse (empty otherwise), readable once isDone is set.
    const std::string& error() const { return _error; }

private:
    void Unregister();

    SkeletonDataPtr _skeletonData;
    std::string _error;
    std::thread _thread;
    bool _started = false;
    bool _finished = false;
    bool _stopped = false;
};

}  // namespace Tovik
