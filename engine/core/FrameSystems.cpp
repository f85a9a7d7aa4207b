#include "engine/core/FrameSystems.h"

#include <utility>
#include <vector>

namespace engine {

namespace {
struct Entry {
    int id;
    FrameSystems::Tick tick;
};
std::vector<Entry>& Entries() {
    static std::vector<Entry> e;
    return e;
}
int g_nextId = 1;
}  // namespace

int FrameSystems::Add(Tick tick) {
    int id = g_nextId++;
    Entries().push_back({id, std::move(tick)});
    return id;
}

void FrameSystems::Remove(int id) {
    auto& e = Entries();
    for (auto it = e.begin(); it != e.end(); ++it) {
        if (it->id == id) {
            e.erase(it);
            return;
        }
    }
}

void FrameSystems::RunAll() {
    // Copy: a tick may add or remove systems.
    std::vector<Entry> snapshot = Entries();
    for (auto& entry : snapshot) entry.tick();
}

}  // namespace engine
