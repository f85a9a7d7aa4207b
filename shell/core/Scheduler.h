#pragma once
// Per-frame callbacks for plain objects: every frame, every n frames, or once after n frames,
// in the normal phase (this component's Update) or in the late phase (its LateUpdate, after
// all normal per-frame work of the frame). It is a manager component on the start-up object,
// and the host on which plain objects start their routines.
//
// Each list is walked from the head once per frame. An entry removed during a pass is
// skipped when the pass reaches it and dropped then (removal is lazy); an entry added during
// a pass is appended and is advanced in the same pass unless the pass was already at the old
// tail. Listeners are told apart by delegate equality (same method on the same target); a
// listener already scheduled in a list is not scheduled again there.
#include <cstddef>
#include <cstdint>
#include <list>

#include "shell/core/FrameCounter.h"
#include "shell/core/MonoSingleton.h"

namespace Framework {

class Scheduler : public MonoSingleton<Scheduler> {
public:
    static constexpr const char* FullTypeName = "Framework.Scheduler";
    using Listener = FrameCounter::Listener;
    using FrameCounterList = std::list<FrameCounter>;

    // frame: the period (1 or less: every frame); times: firings before the entry ends (0 or
    // less: without end). Raises engine::ArgumentError for an empty listener.
    void AddFrameListener(std::int32_t frame, const Listener& listener, std::int32_t times = 0);
    void RemoveFrameListener(const Listener& listener);
    void AddLateFrameListener(std::int32_t frame, const Listener& listener, std::int32_t times = 0);
    void RemoveLateFrameListener(const Listener& listener);

    // The first entry of list whose listener equals the given one, removed or not; or null.
    static FrameCounter* FindFrameListener(FrameCounterList& list, const Listener& listener);

    void Update() override;
    void LateUpdate() override;

    const FrameCounterList& frameCounters() const { return _listFrameCounter; }
    const FrameCounterList& lateFrameCounters() const { return _listLateFrameCounter; }

private:
    static void Add(FrameCounterList& list, std::int32_t frame, const Listener& listener, std::int32_t times);
    static void Remove(FrameCounterList& list, const Listener& listener);
    static FrameCounter* FindLive(FrameCounterList& list, const Listener& listener);
    static void Pass(FrameCounterList& list);

    FrameCounterList _listFrameCounter;
    FrameCounterList _listLateFrameCounter;
};

}  // namespace Framework
