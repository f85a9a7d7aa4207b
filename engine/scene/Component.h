#pragma once
// A component: behaviour attached to a scene object. The engine calls its lifecycle hooks:
//   Awake        once, when it is attached to an object that is active in the hierarchy, or
//                when its object first becomes active
//   OnEnable     each time it becomes enabled on an active object (after Awake)
//   Start        once, at the start of the first frame in which it is awake, enabled and
//                active, before its first Update
//   Update, LateUpdate   every frame while it has started, is enabled and is active
//   OnDisable    each time it stops being enabled and active (also before OnDestroy)
//   OnDestroy    once, when it or its object is destroyed (only if it had awoken)
//   OnApplicationFocus(bool), OnApplicationPause(bool)   when the app gains or loses focus,
//                or is paused or resumed
//   OnTransformChildrenChanged   when a child is put under its object, created there, moved
//                away or destroyed (only while it is enabled and active)
//   OnTransformParentChanged     when its object is moved under another parent (while it is
//                enabled, also on an inactive object)
// An error escaping a hook is logged (engine::Log::Exception) and goes no further.
//
// Components are created only by SceneObject::AddComponent<T>() and owned by the scene; hold
// them through Ref<T>. Routines started on a component end with it, or when its object is
// deactivated.
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/scene/Routine.h"
#include "engine/scene/RoutineHandle.h"

namespace engine {

class Scene;
class SceneObject;
class Transform;

class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool hasFocus) { (void)hasFocus; }
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    virtual void OnTransformChildrenChanged() {}
    virtual void OnTransformParentChanged() {}

    // The object this component is attached to (valid for as long as the component is).
    SceneObject& gameObject() const;
    Transform& transform() const;
    Scene& scene() const;
    // The object's name.
    const std::string& name() const;
    // Attached to an object (a component made on its own, as tests and tools do, is not).
    bool attached() const { return object_ != nullptr; }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Awake, enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool IsDestroyed() const { return destroyed_; }
    bool HasStarted() const { return started_; }

    template <class T>
    Ref<T> GetComponent() const;
    template <class T>
    std::vector<Ref<T>> GetComponents() const;
    template <class T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    Ref<T> GetComponentInParent() const;

    // Runs the routine on this component at once up to its first wait. On an object that is
    // not active (or a destroyed component) the routine is not run: an error is logged and
    // the handle is empty.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

private:
    friend class SceneObject;
    friend class Scene;

    // Calls OnEnable or OnDisable when the enabled-and-active state has changed.
    void RefreshEnabledState();

    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableNotified_ = false;
    bool destroying_ = false;
    bool destroyed_ = false;
};

}  // namespace engine

#include "engine/scene/SceneObject.h"
