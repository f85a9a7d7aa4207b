#pragma once
// What a routine waits for. Each is awaited with co_await inside a Routine:
//   WaitFrame()           until the next frame's routine phase
//   WaitEndOfFrame()      until the end of the current frame (after the late phase)
//   WaitRealSeconds(s)    until s seconds of real time have passed (not scaled), checked once
//                         per frame from the next frame on
//   WaitFor(operation)    until the engine operation is done, checked once per frame from the
//                         next frame on; the shared form keeps the operation alive
//   WaitUntil(condition)  until condition() is true, checked once per frame from the next frame
#include <functional>
#include <memory>

#include "engine/core/AsyncOperation.h"
#include "engine/scene/Routine.h"

namespace engine {

class RoutineWait {
public:
    enum class Kind { Frame, EndOfFrame, RealSeconds, Operation, Condition };

    Kind kind = Kind::Frame;
    double seconds = 0.0;
    const AsyncOperation* operation = nullptr;
    std::shared_ptr<const AsyncOperation> keepAlive;
    std::function<bool()> condition;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

RoutineWait WaitFrame();
RoutineWait WaitEndOfFrame();
RoutineWait WaitRealSeconds(double seconds);
RoutineWait WaitFor(const AsyncOperation& operation);
RoutineWait WaitFor(std::shared_ptr<const AsyncOperation> operation);
RoutineWait WaitUntil(std::function<bool()> condition);

}  // namespace engine
