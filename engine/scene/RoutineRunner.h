#pragma once
// Runs the routines of one scene. The frame loop calls ResumeNormal once per frame after the
// components' per-frame phase and ResumeEndOfFrame after the late phase; each routine whose
// wait is over is resumed once, in the order the routines were started. Routines started
// during a phase are not resumed in that phase.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/Routine.h"
#include "engine/scene/RoutineHandle.h"
#include "engine/scene/RoutineWait.h"

namespace engine {

class Component;
class RoutineRunner;

namespace detail {
struct RoutineSlot {
    RoutineRunner* runner = nullptr;
    const Component* owner = nullptr;  // null for a routine that belongs to no component
    Routine::Handle root;              // owned: destroyed when the routine ends
    Routine::Handle current;           // the innermost routine, the one that waits
    RoutineWait wait;
    double until = 0.0;                // real time at which a timed wait is over
    std::int32_t suspendFrame = 0;     // frame count when the wait began
    std::uint64_t endOfFrameSerial = 0;
    bool running = false;
    bool stopRequested = false;
    bool finished = false;
};
}  // namespace detail

class RoutineRunner {
public:
    RoutineRunner() = default;
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;
    ~RoutineRunner();

    // Runs the routine at once up to its first wait. owner may be null.
    RoutineHandle Start(const Component* owner, Routine routine);
    // Ends the routine; a routine that stops itself ends at its next wait.
    void Stop(const RoutineHandle& handle);
    void StopAllOf(const Component* owner);
    void StopAll();

    void ResumeNormal();
    void ResumeEndOfFrame();

    std::size_t Count() const { return slots_.size(); }
    std::size_t CountOf(const Component* owner) const;

    // Called by the waits when a routine suspends.
    void OnSuspend(detail::RoutineSlot& slot, Routine::Handle current, const RoutineWait& wait);

private:
    void Step(const std::shared_ptr<detail::RoutineSlot>& slot);
    void Finish(detail::RoutineSlot& slot);
    bool ReadyInNormalPhase(detail::RoutineSlot& slot) const;

    std::vector<std::shared_ptr<detail::RoutineSlot>> slots_;
    std::uint64_t endOfFrameSerial_ = 0;
};

}  // namespace engine
