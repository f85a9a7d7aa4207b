/*
 * Keeps a listener list for each event type and calls it synchronously on the dispatching thread.
 */
#include "engine/skeletal/EventDispatcher.h"

#include <algorithm>
#include <exception>

#include "engine/log/Log.h"

namespace engine::skeletal {

void EventDispatcher::AddEventListener(const std::string& type, const Listener& listener) {
    if (!listener) return;
    auto& list = listeners_[type];
    if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void EventDispatcher::RemoveEventListener(const std::string& type, const Listener& listener) {
    auto it = listeners_.find(type);
    if (it == listeners_.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
    // Dropping the empty list invalidates its iterators, so dispatch must not walk the stored list
    // directly.
    if (list.empty()) listeners_.erase(it);
}

bool EventDispatcher::HasEventListener(const std::string& type) const {
    auto it = listeners_.find(type);
    return it != listeners_.end() && !it->second.empty();
}

void EventDispatcher::DispatchEvent(const std::string& type, const EventObject& event) {
    auto it = listeners_.find(type);
    if (it == listeners_.end()) return;
    // Listeners may add or remove others while running. The copy keeps the loop valid: one removed
    // meanwhile is still called this time, and one added waits for the next event.
    std::vector<Listener> snapshot = it->second;
    for (const auto& l : snapshot) {
        try {
            l(type, event);
        } catch (const std::exception& e) {
            Log::Exception("skeletal event \"" + type + "\": " + e.what());
        }
    }
}

}  // namespace engine::skeletal
