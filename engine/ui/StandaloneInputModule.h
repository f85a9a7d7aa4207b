#pragma once
// The standard pointer input module: adding it to an object brings an EventSystem with it
// (when the object has none), which then reads the mouse and touches every frame.
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class EventSystem;

class StandaloneInputModule : public Component {
public:
    void Awake() override;
    EventSystem* eventSystem() const;
};

}  // namespace engine
