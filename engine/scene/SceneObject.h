#pragma once
// A scene object: a named node of the scene graph with an active flag, a render layer, a tag,
// a parent and children in sibling order, a Transform (a RectTransform for UI objects) and
// its components. Objects are created by Scene::CreateObject / CreateUIObject and owned by
// the scene; hold them through Ref<SceneObject>. A destroyed object reads as absent
// everywhere: its Refs are null, it is no longer anyone's child and no lookup finds it.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class RectTransform;

class SceneObject : public std::enable_shared_from_this<SceneObject> {
    class Passkey {
        friend class Scene;
        Passkey() = default;
    };

public:
    using DestroyedEvent = Event<SceneObject&>;

    SceneObject(Passkey, Scene& scene, std::string name);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Scene& scene() const { return *scene_; }
    Transform& transform() const { return *transform_; }
    // The object's RectTransform, or null for a plain object.
    RectTransform* rectTransform() const;

    bool IsDestroyed() const { return destroyed_; }
    // True from the start of its destruction (its OnDisable/OnDestroy hooks are running).
    bool IsBeingDestroyed() const { return destroying_ || destroyed_; }

    // Raised once when the object is destroyed, after its components' OnDestroy hooks and
    // before it reads as absent.
    DestroyedEvent& destroyed() { return destroyedEvent_; }

    // What the object was built from, for making copies of it (an object template sets it on
    // every object it builds: see ObjectTemplate::InstantiateCopy); empty for objects made in
    // code. Opaque to the scene.
    const std::shared_ptr<const void>& templateOrigin() const { return templateOrigin_; }
    void SetTemplateOrigin(std::shared_ptr<const void> origin) { templateOrigin_ = std::move(origin); }

    // Hierarchy. Moving an object keeps its world position, rotation and scale unless
    // worldPositionStays is false; an absent parent makes it a root of its scene.
    Ref<SceneObject> parent() const { return Ref<SceneObject>(parent_); }
    void SetParent(const Ref<SceneObject>& parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    // Raises engine::IndexError when index is not in [0, childCount).
    Ref<SceneObject> GetChild(int index) const;
    std::vector<Ref<SceneObject>> children() const;
    // The children as the object holds them, for engine code that walks the hierarchy every
    // frame (the UI layout); the pointers are valid until the hierarchy changes.
    const std::vector<SceneObject*>& childObjects() const { return children_; }
    int GetSiblingIndex() const;
    // Moves the object within its siblings; the index is clamped to the valid range.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A descendant by a path of child names separated by "/" ("Dialog/Btn_Confirm/Text"),
    // inactive ones included; the first child of a name wins. Absent when any step is missing.
    Ref<SceneObject> Find(std::string_view path) const;
    // True when ancestor is this object or one of its ancestors.
    bool IsChildOf(const SceneObject& ancestor) const;
    // Names from the root down, separated by "/".
    std::string path() const;

    // Components. AddComponent constructs T (a Component) with args and attaches it; its
    // Awake runs at once when the object is active in the hierarchy.
    template <class T, class... Args>
    Ref<T> AddComponent(Args&&... args);
    // The first component that is a T (or derived from T), or absent.
    template <class T>
    Ref<T> GetComponent() const;
    template <class T>
    std::vector<Ref<T>> GetComponents() const;
    // This object's, then its descendants' depth first; inactive objects only when asked.
    template <class T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const;
    // This object's, then its ancestors'.
    template <class T>
    Ref<T> GetComponentInParent() const;
    std::vector<Ref<Component>> GetAllComponents() const;
    // How many components it holds (those destroyed this frame included until they go).
    std::size_t componentCount() const { return components_.size(); }

private:
    friend class Scene;
    friend class Component;

    void CheckCanChange(const char* what) const;
    void Attach(const std::shared_ptr<Component>& component);
    void RefreshHierarchyActive();
    std::vector<SceneObject*>& Siblings() const;
    // Calls the hierarchy hooks of the enabled components: children changed, parent changed.
    void NotifyChildrenChanged();
    void NotifyParentChanged();

    template <class T>
    Ref<T> FindInChildren(bool includeInactive) const;

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool pendingDestroy_ = false;
    bool destroying_ = false;
    bool destroyed_ = false;
    std::size_t sceneIndex_ = 0;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Transform* transform_ = nullptr;
    std::vector<std::shared_ptr<Component>> components_;
    DestroyedEvent destroyedEvent_;
    std::shared_ptr<const void> templateOrigin_;
};

}  // namespace engine

#include "engine/scene/Transform.h"

namespace engine {

template <class T, class... Args>
Ref<T> SceneObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a Component type");
    static_assert(!std::is_base_of_v<Transform, T>, "every object has its Transform already");
    CheckCanChange("add a component to");
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    Ref<T> ref(component);
    Attach(component);
    return ref;
}

template <class T>
Ref<T> SceneObject::GetComponent() const {
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        if (T* t = dynamic_cast<T*>(c.get())) return Ref<T>(std::shared_ptr<T>(c, t));
    }
    return {};
}

template <class T>
std::vector<Ref<T>> SceneObject::GetComponents() const {
    std::vector<Ref<T>> out;
    for (const auto& c : components_) {
        if (c->destroyed_) continue;
        if (T* t = dynamic_cast<T*>(c.get())) out.emplace_back(std::shared_ptr<T>(c, t));
    }
    return out;
}

template <class T>
Ref<T> SceneObject::FindInChildren(bool includeInactive) const {
    if (destroyed_ || (!includeInactive && !activeInHierarchy_)) return {};
    if (auto mine = GetComponent<T>()) return mine;
    for (SceneObject* child : children_)
        if (auto found = child->template FindInChildren<T>(includeInactive)) return found;
    return {};
}

template <class T>
Ref<T> SceneObject::GetComponentInChildren(bool includeInactive) const {
    return FindInChildren<T>(includeInactive);
}

template <class T>
Ref<T> SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (auto found = o->GetComponent<T>()) return found;
    return {};
}

template <class T>
Ref<T> Component::GetComponent() const {
    return gameObject().template GetComponent<T>();
}
template <class T>
std::vector<Ref<T>> Component::GetComponents() const {
    return gameObject().template GetComponents<T>();
}
template <class T>
Ref<T> Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject().template GetComponentInChildren<T>(includeInactive);
}
template <class T>
Ref<T> Component::GetComponentInParent() const {
    return gameObject().template GetComponentInParent<T>();
}

}  // namespace engine
