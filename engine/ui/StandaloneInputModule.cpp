/*
 * Gives its object an EventSystem on Awake unless one is there already; eventSystem() looks it up
 * on each call.
 */
#include "engine/ui/StandaloneInputModule.h"

#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"

namespace engine {

void StandaloneInputModule::Awake() {
    if (!GetComponent<EventSystem>()) gameObject().AddComponent<EventSystem>();
}

EventSystem* StandaloneInputModule::eventSystem() const { return GetComponent<EventSystem>().Get(); }

}  // namespace engine
