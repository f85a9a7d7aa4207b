#pragma once
// The handle of a started routine: tells whether it still runs and stops it
// (Component::StopRoutine). An empty handle (a routine that could not start) is never running.
#include <memory>

namespace engine {

namespace detail {
struct RoutineSlot;
}

class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineSlot> slot) : slot_(std::move(slot)) {}

    bool IsRunning() const;
    bool empty() const { return slot_.expired(); }
    explicit operator bool() const { return IsRunning(); }

    friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) {
        return !a.slot_.owner_before(b.slot_) && !b.slot_.owner_before(a.slot_);
    }

    const std::weak_ptr<detail::RoutineSlot>& slot() const { return slot_; }

private:
    std::weak_ptr<detail::RoutineSlot> slot_;
};

}  // namespace engine
