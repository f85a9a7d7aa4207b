/*
 * Tracks when a component counts as enabled and active, and passes its routines to the scene's
 * scheduler with the component as owner. State changes meet in RefreshEnabledState, which compares
 * the current state with the one last notified.
 */
#include "engine/scene/Component.h"

#include "engine/log/Log.h"
#include "engine/scene/SafeCall.h"
#include "engine/scene/Scene.h"

namespace engine {

Component::~Component() = default;

SceneObject& Component::gameObject() const {
    if (!object_) throw NullReferenceError("the component is not attached to a scene object");
    return *object_;
}

Transform& Component::transform() const { return gameObject().transform(); }
Scene& Component::scene() const { return gameObject().scene(); }
const std::string& Component::name() const { return gameObject().name(); }

void Component::SetEnabled(bool enabled) {
    if (destroyed_ || enabled_ == enabled) return;
    enabled_ = enabled;
    RefreshEnabledState();
}

bool Component::isActiveAndEnabled() const {
    return awoken_ && enabled_ && !destroying_ && !destroyed_ && object_ && object_->activeInHierarchy_;
}

void Component::RefreshEnabledState() {
    bool should = isActiveAndEnabled();
    if (should == enableNotified_) return;
    // Recorded before the hook runs, so a hook may change the state again. If OnEnable calls
    // SetEnabled(false), the nested call sees true recorded and false wanted, and runs OnDisable
    // once.
    enableNotified_ = should;
    if (should)
        SafeCall([this] { OnEnable(); });
    else
        SafeCall([this] { OnDisable(); });
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (destroying_ || destroyed_ || !object_ || !object_->activeInHierarchy_) {
        Log::Error("a routine cannot start on \"" + (object_ ? object_->name() : std::string("?")) +
                   "\": the object is inactive or destroyed");
        return {};
    }
    return object_->scene().routines().Start(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
    auto slot = handle.slot().lock();
    // An expired handle, or one whose routine belongs to another component, is ignored.
    if (!slot || slot->owner != this || !object_) return;
    object_->scene().routines().Stop(handle);
}

void Component::StopAllRoutines() {
    if (object_) object_->scene().routines().StopAllOf(this);
}

}  // namespace engine
