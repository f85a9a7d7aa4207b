/*
 * Builds the values that describe a wait and hands them to the runner when a routine suspends on
 * one. The factories only fill in fields; the runner decides when the wait is over.
 */
#include "engine/scene/RoutineWait.h"

#include <utility>

#include "engine/core/Errors.h"
#include "engine/scene/RoutineRunner.h"

namespace engine {

void RoutineWait::await_suspend(Routine::Handle h) {
    detail::RoutineSlot* slot = h.promise().slot;
    // An exception thrown here resumes the coroutine and comes out of its co_await, so the routine
    // can catch it.
    if (!slot || !slot->runner)
        throw InvalidOperationError("a routine can wait only while it is run by the engine (Component::StartRoutine)");
    slot->runner->OnSuspend(*slot, h, *this);
}

RoutineWait WaitFrame() { return RoutineWait{}; }

RoutineWait WaitEndOfFrame() {
    RoutineWait w;
    w.kind = RoutineWait::Kind::EndOfFrame;
    return w;
}

RoutineWait WaitRealSeconds(double seconds) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::RealSeconds;
    // Only the duration is stored: the runner adds it to the clock when the routine suspends, not
    // when the wait is created.
    w.seconds = seconds;
    return w;
}

RoutineWait WaitFor(const AsyncOperation& operation) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Operation;
    // Only the address is kept, so the caller must keep the operation alive until the wait ends.
    w.operation = &operation;
    return w;
}

RoutineWait WaitFor(std::shared_ptr<const AsyncOperation> operation) {
    if (!operation) throw ArgumentError("WaitFor: the operation is null");
    RoutineWait w;
    w.kind = RoutineWait::Kind::Operation;
    // Read before the move below empties the pointer.
    w.operation = operation.get();
    w.keepAlive = std::move(operation);
    return w;
}

RoutineWait WaitUntil(std::function<bool()> condition) {
    if (!condition) throw ArgumentError("WaitUntil: the condition is empty");
    RoutineWait w;
    w.kind = RoutineWait::Kind::Condition;
    w.condition = std::move(condition);
    return w;
}

}  // namespace engine
