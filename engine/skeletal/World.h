#pragma once
// The skeletal world: its clock and the event dispatcher its sound events go to. The app
// creates one world at start-up; the most recently created world that still exists is the
// current one, which armatures join when they awake.
#include "engine/scene/Ref.h"
#include "engine/skeletal/EventDispatcher.h"
#include "engine/skeletal/WorldClock.h"

namespace engine::skeletal {

class World {
public:
    explicit World(Ref<EventDispatcher> eventManager);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current();

    WorldClock& clock() { return clock_; }
    const Ref<EventDispatcher>& eventManager() const { return eventManager_; }

    // Advances the clock by passedTime seconds (the frame time).
    void AdvanceTime(float passedTime) { clock_.AdvanceTime(passedTime); }

    // Whether the y axis of skeleton coordinates points down.
    static bool yDown;

private:
    WorldClock clock_;
    Ref<EventDispatcher> eventManager_;
};

}  // namespace engine::skeletal
