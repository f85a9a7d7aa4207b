/*
 * Keeps one node's links, activity and components consistent while hooks run. Activity is cached
 * in activeInHierarchy_: SetActive, SetParent and Scene::Create call RefreshHierarchyActive, which
 * wakes, enables or disables components and then passes the change down to the children. An object
 * stands once in the list Siblings returns, and the moving and ordering code relies on that. Hooks
 * can change the same object again, so the code checks its state after them.
 */
#include "engine/scene/SceneObject.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SafeCall.h"
#include "engine/scene/Scene.h"

namespace engine {

SceneObject::SceneObject(Passkey, Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

RectTransform* SceneObject::rectTransform() const { return dynamic_cast<RectTransform*>(transform_); }

void SceneObject::CheckCanChange(const char* what) const {
    // Callers run this before they change anything, so a refusal leaves the hierarchy as it was.
    if (destroying_ || destroyed_)
        throw InvalidOperationError(std::string("cannot ") + what + " \"" + name_ + "\": it is being destroyed");
}

void SceneObject::Attach(const std::shared_ptr<Component>& component) {
    component->object_ = this;
    components_.push_back(component);
    scene_->Register(component);
    if (activeInHierarchy_) {
        // Set before the call, so an Awake that switches the object off and on again is not run a
        // second time. If Awake raises, the component stays attached.
        component->awoken_ = true;
        SafeCall([&] { component->Awake(); });
        component->RefreshEnabledState();
    }
}

void SceneObject::SetActive(bool active) {
    if (destroying_ || destroyed_ || activeSelf_ == active) return;
    activeSelf_ = active;
    Transform::MarkChanged();
    RefreshHierarchyActive();
}

void SceneObject::RefreshHierarchyActive() {
    // An object that is active itself but sits under an inactive parent gives false. When the
    // result does not change, the subtree is left alone, since its cached flags already agree.
    bool now = activeSelf_ && !destroying_ && !destroyed_ && (parent_ ? parent_->activeInHierarchy_ : true);
    if (now == activeInHierarchy_) return;
    // Stored before any hook runs, so hooks read the new state and a nested change is compared
    // with it.
    activeInHierarchy_ = now;
    auto keep = shared_from_this();
    // Index loop: a hook may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        std::shared_ptr<Component> c = components_[i];
        if (c->destroyed_) continue;
        if (now && !c->awoken_ && !c->destroying_) {
            c->awoken_ = true;
            SafeCall([&] { c->Awake(); });
        }
        c->RefreshEnabledState();
        // Routines end here for good; activating the object again does not restart them.
        if (!now) scene_->routines().StopAllOf(c.get());
        // A hook changed the object's state again; that change has done its own work.
        if (activeInHierarchy_ != now) return;
    }
    // Hooks may move or destroy children, so the walk uses a copy. A child that has left is
    // skipped, as its own move has already refreshed it.
    std::vector<std::shared_ptr<SceneObject>> kids;
    kids.reserve(children_.size());
    for (SceneObject* k : children_) kids.push_back(k->shared_from_this());
    for (auto& k : kids) {
        if (k->parent_ == this) k->RefreshHierarchyActive();
        if (activeInHierarchy_ != now) return;
    }
}

std::vector<SceneObject*>& SceneObject::Siblings() const {
    return parent_ ? parent_->children_ : scene_->roots_;
}

void SceneObject::SetParent(const Ref<SceneObject>& parentRef, bool worldPositionStays) {
    CheckCanChange("move");
    SceneObject* np = parentRef.Get();
    if (np == parent_) return;
    if (np) {
        if (np->scene_ != scene_) throw ArgumentError("cannot move \"" + name_ + "\" under an object of another scene");
        // IsChildOf counts the object itself, so this also refuses making it its own parent. A
        // cycle would make the walks along parent_ endless.
        if (np->IsChildOf(*this))
            throw InvalidOperationError("cannot move \"" + name_ + "\" under itself or one of its descendants");
        np->CheckCanChange("move an object under");
    }
    Transform::WorldPose pose;
    // Taken while the old parent still applies and restored under the new one.
    if (worldPositionStays) pose = transform_->CaptureWorldPose();
    auto& oldList = Siblings();
    oldList.erase(std::find(oldList.begin(), oldList.end(), this));
    SceneObject* old = parent_;
    parent_ = np;
    Siblings().push_back(this);
    Transform::MarkChanged();
    if (worldPositionStays) transform_->RestoreWorldPose(pose);
    RefreshHierarchyActive();
    auto keep = shared_from_this();
    if (old) {
        auto keepOld = old->shared_from_this();
        old->NotifyChildrenChanged();
    }
    // A hook above may have moved the object again. That inner call sent its own notices, so the
    // outdated ones are dropped here.
    if (parent_ == np && np) np->NotifyChildrenChanged();
    if (parent_ == np) NotifyParentChanged();
}

void SceneObject::NotifyChildrenChanged() {
    if (destroying_ || destroyed_ || !activeInHierarchy_) return;
    // Index loop: a hook may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        std::shared_ptr<Component> c = components_[i];
        if (c->isActiveAndEnabled()) SafeCall([&] { c->OnTransformChildrenChanged(); });
    }
}

void SceneObject::NotifyParentChanged() {
    if (destroying_ || destroyed_) return;
    // Also under an inactive parent: a component may need to know where it went.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        std::shared_ptr<Component> c = components_[i];
        // The flags are tested one by one because isActiveAndEnabled would also demand an active
        // object.
        if (c->awoken_ && c->enabled_ && !c->destroying_ && !c->destroyed_) SafeCall([&] { c->OnTransformParentChanged(); });
    }
}

Ref<SceneObject> SceneObject::GetChild(int index) const {
    if (index < 0 || index >= childCount())
        throw IndexError("child index " + std::to_string(index) + " is out of range for \"" + name_ + "\" with " +
                         std::to_string(childCount()) + " children");
    return Ref<SceneObject>(children_[static_cast<std::size_t>(index)]);
}

std::vector<Ref<SceneObject>> SceneObject::children() const {
    std::vector<Ref<SceneObject>> out;
    out.reserve(children_.size());
    for (SceneObject* c : children_) out.emplace_back(c);
    return out;
}

int SceneObject::GetSiblingIndex() const {
    // A destroyed object is in no sibling list, so there is no position to look up.
    if (destroyed_) return 0;
    const auto& list = Siblings();
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void SceneObject::SetSiblingIndex(int index) {
    if (destroyed_) return;
    auto& list = Siblings();
    auto it = std::find(list.begin(), list.end(), this);
    list.erase(it);
    // The index counts positions after the object is taken out. In A, B, C, moving A to 2 leaves
    // B, C and gives B, C, A; an index of 9 is clamped to 2 with the same result.
    int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, this);
    Transform::MarkChanged();
}

void SceneObject::SetAsLastSibling() { SetSiblingIndex(static_cast<int>(Siblings().size())); }

Ref<SceneObject> SceneObject::Find(std::string_view path) const {
    if (path.empty()) return {};
    const SceneObject* at = this;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::string_view step = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (step.empty()) return {};
        const SceneObject* next = nullptr;
        // The first live child with the name is final: if the rest of the path is missing below
        // it, a later child of the same name is not tried. A trailing "/" leaves an empty step and
        // gives an absent result.
        for (SceneObject* c : at->children_) {
            if (!c->destroyed_ && c->name_ == step) {
                next = c;
                break;
            }
        }
        if (!next) return {};
        at = next;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return Ref<SceneObject>(const_cast<SceneObject*>(at));
}

bool SceneObject::IsChildOf(const SceneObject& ancestor) const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

std::string SceneObject::path() const {
    std::string p = name_;
    // Names are put in front on the way up: "Text", then "Dialog/Text", then "Canvas/Dialog/Text".
    // Siblings may share a name, so a path need not be unique.
    for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

std::vector<Ref<Component>> SceneObject::GetAllComponents() const {
    // A destroyed object keeps its components_ list, so the destroyed_ test is what makes the
    // result empty for it.
    std::vector<Ref<Component>> out;
    for (const auto& c : components_)
        if (!c->destroyed_) out.emplace_back(c);
    return out;
}

}  // namespace engine
