#pragma once
// The scene: owner of every scene object and component, and the runner of their frame
// phases and routines. The frame loop (engine::Player) calls, once per frame:
//   RunStart, RunUpdate, routines().ResumeNormal, RunLateUpdate, routines().ResumeEndOfFrame,
//   FlushDestroyed.
// Components run in the order they were added.
//
// Destroy is deferred to the end of the frame (FlushDestroyed); DestroyImmediate is for tools
// and tests. Destroying an object destroys its children with it: first OnDisable, then
// OnDestroy, deepest objects first (and an object's components last added first), then the
// objects' destroyed events; from then on they read as absent. Their memory is kept until
// the end of the frame, so code still running in a destroyed component stays safe.
//
// The first scene constructed becomes the active scene (Scene::Active) until it is
// destroyed or another is made active.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RoutineRunner.h"
#include "engine/scene/SceneObject.h"

namespace engine {

class Scene {
public:
    Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    // Destroys every object at once (their OnDisable/OnDestroy hooks run).
    ~Scene();

    static Scene* Active();
    static void SetActive(Scene* scene);

    // The scene's name (empty unless set; the desktop boot names its scene "Start").
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // A new active object with a Transform (CreateUIObject: a RectTransform), a root or the
    // last child of parent. Raises engine::ArgumentError for a parent of another scene and
    // engine::InvalidOperationError for a parent being destroyed.
    Ref<SceneObject> CreateObject(std::string name, const Ref<SceneObject>& parent = {});
    Ref<SceneObject> CreateUIObject(std::string name, const Ref<SceneObject>& parent = {});

    std::vector<Ref<SceneObject>> RootObjects() const;
    std::size_t rootCount() const { return roots_.size(); }
    std::size_t objectCount() const { return objects_.size(); }
    // A root by name, followed by a path below it ("Canvas/Dialog/Btn_Confirm").
    Ref<SceneObject> Find(std::string_view path) const;
    // The first object active in the hierarchy, in hierarchy order (roots in sibling order,
    // each before its children), that nameOrPath names: a name ("Card"), a path that ends in
    // the object and names its nearest ancestors ("Hand/Card"), or a path from a root when it
    // begins with "/" ("/Canvas/Hand/Card"). Absent when there is none.
    Ref<SceneObject> FindActive(std::string_view nameOrPath) const;
    // The first object active in the hierarchy with that tag, in the same order.
    Ref<SceneObject> FindWithTag(std::string_view tag) const;

    // Destruction of an object (with its children) or of one component; an absent target is
    // ignored. A Transform cannot be destroyed on its own (engine::InvalidOperationError).
    static void Destroy(const Ref<SceneObject>& object);
    static void Destroy(const Ref<Component>& component);
    static void DestroyImmediate(const Ref<SceneObject>& object);
    static void DestroyImmediate(const Ref<Component>& component);
    // Runs the deferred destructions (also those requested while they run) and frees the
    // memory of everything destroyed so far.
    void FlushDestroyed();
    // Destroys every object at once.
    void Clear();

    // Frame phases.
    void RunStart();
    void RunUpdate();
    void RunLateUpdate();
    void BroadcastApplicationFocus(bool hasFocus);
    void BroadcastApplicationPause(bool paused);

    RoutineRunner& routines() { return routines_; }

private:
    friend class SceneObject;
    friend class Component;

    Ref<SceneObject> Create(std::string name, const Ref<SceneObject>& parent, bool ui);
    void Register(const std::shared_ptr<Component>& component);
    void DestroyObjectNow(SceneObject& object);
    void DestroyComponentNow(Component& component);
    void Forget(SceneObject& object);

    struct Pending {
        std::weak_ptr<SceneObject> object;
        std::weak_ptr<Component> component;
    };

    std::vector<std::shared_ptr<SceneObject>> objects_;  // every live object (owner)
    std::vector<SceneObject*> roots_;                    // in sibling order
    std::vector<std::weak_ptr<Component>> components_;   // in the order they were added
    std::vector<std::weak_ptr<Component>> startQueue_;   // not started yet
    std::vector<Pending> pending_;
    std::vector<std::shared_ptr<void>> graveyard_;       // destroyed, freed at the next flush
    RoutineRunner routines_;
    std::string name_;
    bool clearing_ = false;
};

}  // namespace engine
