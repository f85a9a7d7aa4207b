/*
 * Keeps one shared slot per started routine and resumes it when its wait is over. Start takes over
 * the coroutine frame and steps it at once; each wait reports back through OnSuspend, which
 * records what the two resume phases later test. Step and Finish together decide when the frame is
 * destroyed, and a routine that is on the stack is only marked for stopping.
 */
#include "engine/scene/RoutineRunner.h"

#include <algorithm>
#include <utility>

#include "engine/core/Time.h"
#include "engine/scene/SafeCall.h"

namespace engine {

bool RoutineHandle::IsRunning() const {
    auto s = slot_.lock();
    return s && !s->finished;
}

RoutineRunner::~RoutineRunner() { StopAll(); }

RoutineHandle RoutineRunner::Start(const Component* owner, Routine routine) {
    if (!routine.valid()) return {};
    auto slot = std::make_shared<detail::RoutineSlot>();
    slot->runner = this;
    slot->owner = owner;
    slot->root = routine.Release();
    slot->current = slot->root;
    // Must be set before the first resume, since the waits find the runner through the promise's
    // slot.
    slot->root.promise().slot = slot.get();
    slot->suspendFrame = Time::frameCount();
    slot->endOfFrameSerial = endOfFrameSerial_;
    slots_.push_back(slot);
    RoutineHandle handle(slot);
    Step(slot);
    return handle;
}

void RoutineRunner::OnSuspend(detail::RoutineSlot& slot, Routine::Handle current, const RoutineWait& wait) {
    slot.current = current;
    slot.wait = wait;
    slot.suspendFrame = Time::frameCount();
    slot.endOfFrameSerial = endOfFrameSerial_;
    if (wait.kind == RoutineWait::Kind::RealSeconds) slot.until = Time::RealtimeSinceStartup() + wait.seconds;
}

void RoutineRunner::Step(const std::shared_ptr<detail::RoutineSlot>& slot) {
    if (slot->finished) return;
    slot->running = true;
    // Resumes the innermost routine, not the root. When it completes, control passes to its parent
    // within this same call.
    slot->current.resume();
    slot->running = false;
    if (slot->root.done()) {
        // The error is copied out of the promise because Finish destroys the frame that holds it.
        if (auto error = slot->root.promise().error) {
            SafeCall([&] { std::rethrow_exception(error); });
        }
        Finish(*slot);
    } else if (slot->stopRequested) {
        Finish(*slot);
    }
}

void RoutineRunner::Finish(detail::RoutineSlot& slot) {
    if (slot.finished) return;
    if (slot.running) {
        // The routine is on the stack (it stopped itself or destroyed its owner): its frame
        // is destroyed as soon as it reaches its next wait.
        slot.stopRequested = true;
        return;
    }
    slot.finished = true;
    // Taking the handle out of the slot leaves nothing that could resume or destroy the frame a
    // second time.
    Routine::Handle root = std::exchange(slot.root, {});
    slot.current = {};
    slot.wait = RoutineWait{};
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s.get() == &slot; });
    // Holds the slot until the frame is gone, as the list may have held its last reference.
    std::shared_ptr<detail::RoutineSlot> keep;
    if (it != slots_.end()) {
        keep = *it;
        slots_.erase(it);
    }
    // Destroying the frame runs the destructors of the routine's locals, which may start or
    // stop other routines: the slot is out of the list by now.
    if (root) root.destroy();
}

void RoutineRunner::Stop(const RoutineHandle& handle) {
    auto slot = handle.slot().lock();
    // Ignores handles of another runner and slots that StopAll has detached.
    if (!slot || slot->runner != this) return;
    Finish(*slot);
}

void RoutineRunner::StopAllOf(const Component* owner) {
    if (!owner) return;
    // Collected first because Finish erases from slots_, which would invalidate a loop over it.
    std::vector<std::shared_ptr<detail::RoutineSlot>> mine;
    for (const auto& s : slots_)
        if (s->owner == owner) mine.push_back(s);
    for (const auto& s : mine) Finish(*s);
}

void RoutineRunner::StopAll() {
    auto all = slots_;
    for (const auto& s : all) Finish(*s);
    // Routines still on the stack cannot be destroyed here; forget them so that nothing
    // resumes them.
    for (const auto& s : slots_) s->runner = nullptr;
}

std::size_t RoutineRunner::CountOf(const Component* owner) const {
    return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s->owner == owner; }));
}

bool RoutineRunner::ReadyInNormalPhase(detail::RoutineSlot& slot) const {
    // A routine that suspended in frame 10 is first considered in frame 11, so a wait that is
    // already over still costs one frame.
    if (Time::frameCount() <= slot.suspendFrame) return false;
    switch (slot.wait.kind) {
        case RoutineWait::Kind::Frame: return true;
        // Left to ResumeEndOfFrame, which compares serials instead of frame counts.
        case RoutineWait::Kind::EndOfFrame: return false;
        case RoutineWait::Kind::RealSeconds: return Time::RealtimeSinceStartup() >= slot.until;
        case RoutineWait::Kind::Operation: return slot.wait.operation->IsDone();
        case RoutineWait::Kind::Condition: {
            bool ready = false;
            if (!SafeCall([&] { ready = slot.wait.condition(); })) {
                // A condition that raises ends its routine.
                const_cast<RoutineRunner*>(this)->Finish(slot);
                return false;
            }
            return ready;
        }
    }
    return false;
}

void RoutineRunner::ResumeNormal() {
    // The copy keeps the slots alive and the iteration valid while routines start or stop others.
    // A routine started here is not in the copy, and one stopped here is caught by the finished
    // check.
    auto snapshot = slots_;
    for (const auto& s : snapshot) {
        if (s->finished || s->running || s->runner != this) continue;
        if (ReadyInNormalPhase(*s)) Step(s);
    }
}

void RoutineRunner::ResumeEndOfFrame() {
    // A routine that suspended with serial 4 is resumed by pass 5. If it waits for the end of the
    // frame again during that pass, it records 5, fails 5 < 5 and stays for pass 6.
    std::uint64_t serial = ++endOfFrameSerial_;
    auto snapshot = slots_;
    for (const auto& s : snapshot) {
        if (s->finished || s->running || s->runner != this) continue;
        if (s->wait.kind == RoutineWait::Kind::EndOfFrame && s->endOfFrameSerial < serial) Step(s);
    }
}

}  // namespace engine
