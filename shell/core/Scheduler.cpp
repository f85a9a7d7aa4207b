#include "shell/core/Scheduler.h"

#include <iterator>

#include "engine/core/Errors.h"
#include "engine/scene/SafeCall.h"

namespace Framework {

FrameCounter* Scheduler::FindFrameListener(FrameCounterList& list, const Listener& listener) {
    for (FrameCounter& c : list)
        if (c.Equals(listener)) return &c;
    return nullptr;
}

FrameCounter* Scheduler::FindLive(FrameCounterList& list, const Listener& listener) {
    for (FrameCounter& c : list)
        if (!c.IsUnuse() && c.Equals(listener)) return &c;
    return nullptr;
}

void Scheduler::Add(FrameCounterList& list, std::int32_t frame, const Listener& listener, std::int32_t times) {
    if (!listener) throw engine::ArgumentError("a frame listener cannot be empty");
    // A listener that is still scheduled keeps its period, remaining count and counters. One
    // that was removed but not yet dropped by a pass is scheduled anew beside its dead entry.
    if (FindLive(list, listener)) return;
    list.emplace_back(frame, times, listener);
    list.back().Retain();
}

void Scheduler::Remove(FrameCounterList& list, const Listener& listener) {
    if (FrameCounter* c = FindLive(list, listener)) c->Release();
}

void Scheduler::Pass(FrameCounterList& list) {
    for (auto it = list.begin(); it != list.end();) {
        auto next = std::next(it);
        if (it->IsUnuse()) {
            list.erase(it);
        } else {
            bool last = false;
            // A failing listener is logged; its entry stays, and the pass goes on.
            if (engine::SafeCall([&] { last = it->Update(); }) && last) list.erase(it);
        }
        it = next;
    }
}

void Scheduler::AddFrameListener(std::int32_t frame, const Listener& listener, std::int32_t times) {
    Add(_listFrameCounter, frame, listener, times);
}

void Scheduler::RemoveFrameListener(const Listener& listener) { Remove(_listFrameCounter, listener); }

void Scheduler::AddLateFrameListener(std::int32_t frame, const Listener& listener, std::int32_t times) {
    Add(_listLateFrameCounter, frame, listener, times);
}

void Scheduler::RemoveLateFrameListener(const Listener& listener) { Remove(_listLateFrameCounter, listener); }

void Scheduler::Update() { Pass(_listFrameCounter); }

void Scheduler::LateUpdate() { Pass(_listLateFrameCounter); }

}  // namespace Framework
