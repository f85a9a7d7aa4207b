#include "engine/core/FrameSystems.h"

#include <algorithm>
#include <utility>
#include <deque>

namespace engine {

namespace {
struct Entry {
    int id;
    FrameSystems::Tick tick;  // empty once removed
};
struct Systems {
    std::deque<Entry> entries;  // push_back keeps references to elements valid
    int nextId = 1;
    int running = 0;     // nesting depth of RunAll
    bool removed = false;  // entries were emptied during a run; compact afterwards
};
Systems& S() {
    static Systems s;
    return s;
}
// The systems that run at the end of the frame.
Systems& E() {
    static Systems s;
    return s;
}
// The systems of the fixed steps.
Systems& F() {
    static Systems s;
    return s;
}
int g_nextId = 1;  // ids are unique across both lists

int AddTo(Systems& s, FrameSystems::Tick tick) {
    int id = g_nextId++;
    s.entries.push_back({id, std::move(tick)});
    return id;
}

bool RemoveFrom(Systems& s, int id) {
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
        if (it->id != id) continue;
        if (s.running > 0) {
            // Removed while the systems run: empty the slot, compact when the run ends.
            it->tick = nullptr;
            s.removed = true;
        } else {
            s.entries.erase(it);
        }
        return true;
    }
    return false;
}

void RunIn(Systems& s);
}  // namespace

int FrameSystems::Add(Tick tick) { return AddTo(S(), std::move(tick)); }

int FrameSystems::AddEndOfFrame(Tick tick) { return AddTo(E(), std::move(tick)); }

int FrameSystems::AddFixedStep(Tick tick) { return AddTo(F(), std::move(tick)); }

void FrameSystems::Remove(int id) {
    if (!RemoveFrom(S(), id) && !RemoveFrom(E(), id)) RemoveFrom(F(), id);
}

void FrameSystems::RunFixedStep() { RunIn(F()); }

void FrameSystems::RunAll() { RunIn(S()); }

void FrameSystems::RunEndOfFrame() { RunIn(E()); }

namespace {
void RunIn(Systems& s) {
    // Systems added by a tick run from the next frame on; no copy of the list is made, so a
    // frame with nothing to change allocates nothing.
    const std::size_t count = s.entries.size();
    ++s.running;
    struct Leave {
        Systems& s;
        ~Leave() {
            if (--s.running == 0 && s.removed) {
                s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(), [](const Entry& e) { return !e.tick; }),
                                s.entries.end());
                s.removed = false;
            }
        }
    } leave{s};
    for (std::size_t i = 0; i < count && i < s.entries.size(); ++i) {
        if (!s.entries[i].tick) continue;
        // A tick may add systems (appended: the element stays where it is) or remove them
        // (emptied in place until the run ends), so calling it in place is safe.
        s.entries[i].tick();
    }
}
}  // namespace

}  // namespace engine
