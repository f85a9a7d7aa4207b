#pragma once
// A component that dispatches skeletal events by type to its listeners. The armature
// component is one (its own animation events); the world object's dispatcher is one on the
// start-up scene object.
#include <map>
#include <string>

#include "engine/core/Delegate.h"
#include <vector>
#include "engine/scene/Component.h"
#include "engine/skeletal/EventObject.h"

namespace engine::skeletal {

class EventDispatcher : public Component {
public:
    using Listener = Delegate<void(const std::string& type, const EventObject& event)>;

    // A listener equal to one already registered for the type is not added again.
    void AddEventListener(const std::string& type, const Listener& listener);
    void RemoveEventListener(const std::string& type, const Listener& listener);
    bool HasEventListener(const std::string& type) const;
    // Calls the type's listeners of the moment, in registration order. An error raised by a
    // listener is logged and the others are still called.
    void DispatchEvent(const std::string& type, const EventObject& event);

private:
    std::map<std::string, std::vector<Listener>> listeners_;
};

}  // namespace engine::skeletal
