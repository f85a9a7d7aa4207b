/*
 * Keeps the list of live worlds from which the current one is taken.
 */
#include "engine/skeletal/World.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace engine::skeletal {

namespace {
std::vector<World*>& Live() {
    static std::vector<World*> worlds;
    return worlds;
}
}  // namespace

bool World::yDown = true;

World::World(Ref<EventDispatcher> eventManager) : eventManager_(std::move(eventManager)) { Live().push_back(this); }

World::~World() {
    auto& w = Live();
    // Erasing by value lets worlds die in any order: of A, B, C, destroying B leaves C current.
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
}

World* World::Current() { return Live().empty() ? nullptr : Live().back(); }

}  // namespace engine::skeletal
