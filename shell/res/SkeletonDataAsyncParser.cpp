#include "shell/res/SkeletonDataAsyncParser.h"

#include <exception>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/core/Lockstep.h"
#include "engine/log/Log.h"
#include "shell/core/Scheduler.h"

namespace Tovik {

namespace {
// Bound weakly: a parser dropped while still registered leaves an entry that does nothing.
Framework::Scheduler::Listener TickOf(const std::shared_ptr<SkeletonDataAsyncParser>& parser) {
    return Framework::Scheduler::Listener::BindWeak<&SkeletonDataAsyncParser::OnTick>(parser);
}
}  // namespace

SkeletonDataAsyncParser::~SkeletonDataAsyncParser() {
    // The last owner may be the worker itself, or a parse was abandoned: never wait here.
    if (_thread.joinable()) _thread.detach();
}

SkeletonDataParser::SkeletonDataPtr SkeletonDataAsyncParser::StartParse() {
    if (_started) throw engine::InvalidOperationError("skeleton data \"" + dataName + "\": the parse was started already");
    Framework::Scheduler* scheduler = Framework::Scheduler::instance.Get();
    if (!scheduler)
        throw engine::InvalidOperationError("skeleton data \"" + dataName +
                                            "\": an asynchronous parse needs a running Scheduler");
    std::shared_ptr<SkeletonDataAsyncParser> self = shared_from_this();
    isDone.store(false, std::memory_order_relaxed);
    // The lockstep of the simulated clock waits for the parse (see engine/core/Lockstep.h).
    _thread = std::thread([self, work = engine::Lockstep::Begin()]() mutable {
        try {
            self->_skeletonData = self->ParseRawData();
        } catch (const std::exception& e) {
            self->_error = e.what();
            if (self->_error.empty()) self->_error = "the skeleton file could not be parsed";
        } catch (...) {
            self->_error = "the skeleton file could not be parsed";
        }
        self->isDone.store(true, std::memory_order_release);
        work.Release();
    });
    _started = true;
    scheduler->AddFrameListener(1, TickOf(self), 0);
    return nullptr;
}

void SkeletonDataAsyncParser::StopParse() {
    // Until the result is handed over, stopping drops it: a worker that has just finished
    // gets no different treatment from one still parsing.
    if (!isParsing()) return;
    _stopped = true;
    Unregister();
    if (_thread.joinable()) _thread.detach();
}

void SkeletonDataAsyncParser::OnTick(float) {
    if (!isParsing() || !isDone.load(std::memory_order_acquire)) return;
    // The delegates may drop the last other reference to this parser.
    std::shared_ptr<SkeletonDataAsyncParser> keep = shared_from_this();
    _finished = true;
    Unregister();
    if (_thread.joinable()) _thread.join();
    if (_error.empty()) {
        Complete(_skeletonData);
        return;
    }
    engine::Log::Error("skeleton data \"" + dataName + "\" could not be parsed: " + _error);
    const std::vector<ErrorListener> listeners = errorEvent;
    for (const auto& l : listeners) {
        if (!l) continue;
        try {
            l(_error);
        } catch (const std::exception& e) {
            engine::Log::Exception("skeleton data \"" + dataName + "\": an error callback failed: " + e.what());
        }
    }
}

void SkeletonDataAsyncParser::Unregister() {
    if (Framework::Scheduler* scheduler = Framework::Scheduler::instance.Get())
        scheduler->RemoveFrameListener(TickOf(shared_from_this()));
}

}  // namespace Tovik
