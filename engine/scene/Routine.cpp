/*
 * Passes control between nested coroutines without returning to the runner: awaiting a routine
 * links it to its parent and to the shared slot, and its final suspend jumps back to that parent.
 */
#include "engine/scene/Routine.h"

#include <utility>

#include "engine/scene/RoutineRunner.h"

namespace engine {

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    if (p.parent) {
        if (p.slot) p.slot->current = p.parent;
        return p.parent;
    }
    // A top-level routine gives control back to the caller of resume; its frame stays suspended,
    // so done() and the stored error can still be read.
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle outer) noexcept {
    promise_type& inner = handle_.promise();
    inner.parent = outer;
    inner.slot = outer.promise().slot;
    if (inner.slot) inner.slot->current = handle_;
    return handle_;
}

void Routine::await_resume() const {
    if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

}  // namespace engine
