/*
 * Builds, searches, updates and takes apart the graph of scene objects. Create links an object
 * into objects_ and its sibling list, then attaches a transform, and Register queues each new
 * component for RunStart and the later phases. Destroy only queues a target in pending_;
 * FlushDestroyed passes it to DestroyObjectNow or DestroyComponentNow, which run the hooks, unlink
 * it and park the memory in graveyard_ until a flush frees it. Hooks may call back into the scene,
 * so the loops that run them go by index or over copies.
 */
#include "engine/scene/Scene.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SafeCall.h"

namespace engine {

namespace {
Scene* g_active = nullptr;

// Children go in before their parent: for A with children B and C, where B has child D, the order
// is D, B, C, A. The shared pointers keep the nodes alive while the hooks run.
void CollectDeepestFirst(SceneObject& o, std::vector<std::shared_ptr<SceneObject>>& out) {
    for (int i = 0; i < o.childCount(); ++i) CollectDeepestFirst(*o.GetChild(i), out);
    out.push_back(o.shared_from_this());
}
}  // namespace

Scene::Scene() {
    if (!g_active) g_active = this;
}

// Clear comes first so that hooks can still use the scene and Scene::Active(). StopAll then ends
// what is left, such as routines started without an owner. No other existing scene takes over as
// the active one.
Scene::~Scene() {
    Clear();
    routines_.StopAll();
    if (g_active == this) g_active = nullptr;
}

Scene* Scene::Active() { return g_active; }
void Scene::SetActive(Scene* scene) { g_active = scene; }

Ref<SceneObject> Scene::CreateObject(std::string name, const Ref<SceneObject>& parent) {
    return Create(std::move(name), parent, false);
}

Ref<SceneObject> Scene::CreateUIObject(std::string name, const Ref<SceneObject>& parent) {
    return Create(std::move(name), parent, true);
}

Ref<SceneObject> Scene::Create(std::string name, const Ref<SceneObject>& parent, bool ui) {
    SceneObject* p = parent.Get();
    // The checks all come before the first change, so a rejected call leaves the scene as it was.
    if (p) {
        if (p->scene_ != this) throw ArgumentError("cannot create \"" + name + "\" under an object of another scene");
        p->CheckCanChange("create an object under");
    }
    if (clearing_) throw InvalidOperationError("cannot create \"" + name + "\" while the scene is being cleared");
    auto obj = std::make_shared<SceneObject>(SceneObject::Passkey{}, *this, std::move(name));
    obj->sceneIndex_ = objects_.size();
    objects_.push_back(obj);
    obj->parent_ = p;
    (p ? p->children_ : roots_).push_back(obj.get());
    Transform::MarkChanged();
    std::shared_ptr<Transform> t;
    if (ui)
        t = std::make_shared<RectTransform>();
    else
        t = std::make_shared<Transform>();
    obj->transform_ = t.get();
    // The object is still marked inactive here, so Attach only registers the transform.
    // RefreshHierarchyActive then wakes it if the parent is active; under an inactive parent it
    // stays asleep until the branch is activated.
    obj->Attach(t);
    obj->RefreshHierarchyActive();
    if (p) p->NotifyChildrenChanged();
    return Ref<SceneObject>(obj);
}

// Both lists hold weak references; the owning one is in the object's components_.
void Scene::Register(const std::shared_ptr<Component>& component) {
    components_.push_back(component);
    startQueue_.push_back(component);
}

std::vector<Ref<SceneObject>> Scene::RootObjects() const {
    std::vector<Ref<SceneObject>> out;
    out.reserve(roots_.size());
    for (SceneObject* r : roots_) out.emplace_back(r);
    return out;
}

Ref<SceneObject> Scene::Find(std::string_view path) const {
    // For "Canvas/Dialog", first is "Canvas" and "Dialog" goes to SceneObject::Find. The first
    // live root with the name decides: if "Dialog" is not below it, a later root also named
    // "Canvas" is not tried. An empty path or a leading "/" gives an absent result.
    std::size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    if (first.empty()) return {};
    for (SceneObject* r : roots_) {
        if (r->destroyed_ || r->name_ != first) continue;
        if (slash == std::string_view::npos) return Ref<SceneObject>(r);
        return r->Find(path.substr(slash + 1));
    }
    return {};
}

namespace {

// Calls f on every object active in the hierarchy, in hierarchy order, until f says stop;
// the children of an inactive object are inactive too, so its subtree is passed over.
template <class F>
bool WalkActive(const std::vector<SceneObject*>& level, F& f) {
    for (SceneObject* o : level) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        if (f(*o)) return true;
        if (WalkActive(o->childObjects(), f)) return true;
    }
    return false;
}

// The steps of "A/B/C" from the last one back: does o (named C) sit below B below A?
bool AncestorsMatch(const SceneObject& o, std::string_view path, std::size_t end) {
    const SceneObject* at = &o;
    // For "Hand/Card", end starts at 9 and the last slash is at 4, so the first step is "Card".
    // Then end becomes 4, no slash is left, and the parent must be called "Hand". Ancestors above
    // that are not checked.
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        const std::string_view step = path.substr(begin, end - begin);
        if (step.empty()) return false;
        if (at->name() != step) return false;
        if (slash == std::string_view::npos) return true;
        Ref<SceneObject> parent = at->parent();
        if (!parent) return false;
        at = parent.Get();
        end = slash;
    }
    return false;
}

}  // namespace

Ref<SceneObject> Scene::FindActive(std::string_view nameOrPath) const {
    if (nameOrPath.empty()) return {};
    if (nameOrPath.front() == '/') {
        Ref<SceneObject> found = Find(nameOrPath.substr(1));
        return found && found->activeInHierarchy() ? found : Ref<SceneObject>();
    }
    SceneObject* found = nullptr;
    auto match = [&](SceneObject& o) {
        if (!AncestorsMatch(o, nameOrPath, nameOrPath.size())) return false;
        found = &o;
        return true;
    };
    WalkActive(roots_, match);
    return Ref<SceneObject>(found);
}

Ref<SceneObject> Scene::FindWithTag(std::string_view tag) const {
    SceneObject* found = nullptr;
    auto match = [&](SceneObject& o) {
        if (o.tag() != tag) return false;
        found = &o;
        return true;
    };
    WalkActive(roots_, match);
    return Ref<SceneObject>(found);
}

void Scene::Destroy(const Ref<SceneObject>& object) {
    SceneObject* o = object.Get();
    // pendingDestroy_ keeps an object from being queued twice. The entry goes to the object's own
    // scene, which need not be the active one.
    if (!o || o->pendingDestroy_ || o->destroying_) return;
    o->pendingDestroy_ = true;
    o->scene_->pending_.push_back({o->weak_from_this(), {}});
}

void Scene::Destroy(const Ref<Component>& component) {
    Component* c = component.Get();
    // A component has no pending flag and can be queued twice; DestroyComponentNow ignores the
    // second entry.
    if (!c || c->destroying_) return;
    if (dynamic_cast<Transform*>(c))
        throw InvalidOperationError("a Transform cannot be destroyed on its own; destroy its object \"" + c->name() + "\"");
    c->scene().pending_.push_back({{}, c->weak_from_this()});
}

void Scene::DestroyImmediate(const Ref<SceneObject>& object) {
    if (SceneObject* o = object.Get()) o->scene_->DestroyObjectNow(*o);
}

void Scene::DestroyImmediate(const Ref<Component>& component) {
    Component* c = component.Get();
    if (!c) return;
    if (dynamic_cast<Transform*>(c))
        throw InvalidOperationError("a Transform cannot be destroyed on its own; destroy its object \"" + c->name() + "\"");
    c->scene().DestroyComponentNow(*c);
}

void Scene::DestroyObjectNow(SceneObject& root) {
    if (root.destroying_ || root.destroyed_) return;
    std::vector<std::shared_ptr<SceneObject>> nodes;
    CollectDeepestFirst(root, nodes);
    // The whole subtree is marked before any hook runs, so a hook can no longer move these
    // objects, add components to them or start their destruction again.
    for (auto& n : nodes) n->destroying_ = true;

    auto eachComponent = [&](auto&& fn) {
        for (auto& n : nodes) {
            // Copied because a hook may destroy another component of the object, which erases it
            // from components_. The destroyed_ test then passes over it.
            auto comps = n->components_;
            for (auto it = comps.rbegin(); it != comps.rend(); ++it)
                if (!(*it)->destroyed_) fn(**it);
        }
    };
    // Each step is a full pass over the subtree, so no OnDestroy runs until the components of
    // every node have been disabled and their routines stopped.
    eachComponent([](Component& c) {
        c.destroying_ = true;
        c.RefreshEnabledState();
    });
    eachComponent([&](Component& c) { routines_.StopAllOf(&c); });
    eachComponent([](Component& c) {
        // A component that never had its Awake gets no OnDestroy either.
        if (c.awoken_) SafeCall([&] { c.OnDestroy(); });
    });
    for (auto& n : nodes) SafeCall([&] { n->destroyedEvent_.Invoke(*n); });

    // Out of the hierarchy; every node reads as absent from here on.
    auto& list = root.Siblings();
    list.erase(std::remove(list.begin(), list.end(), &root), list.end());
    Transform::MarkChanged();
    // Taken before the loop below clears parent_; the parent is told only once the subtree is gone
    // from its children.
    std::shared_ptr<SceneObject> formerParent = root.parent_ ? root.parent_->shared_from_this() : nullptr;
    for (auto& n : nodes) {
        for (auto& c : n->components_) {
            c->destroyed_ = true;
            graveyard_.push_back(c);
        }
        n->destroyed_ = true;
        n->activeInHierarchy_ = false;
        n->parent_ = nullptr;
        n->children_.clear();
        n->destroyedEvent_.Clear();
        Forget(*n);
        graveyard_.push_back(n);
    }
    if (formerParent) formerParent->NotifyChildrenChanged();
}

void Scene::Forget(SceneObject& object) {
    std::size_t i = object.sceneIndex_;
    // Relies on sceneIndex_ being the object's slot in objects_; an object no longer listed there
    // is ignored.
    if (i >= objects_.size() || objects_[i].get() != &object) return;
    // The last object fills the gap, so removal needs no search or shift. Removing B from A, B, C,
    // D leaves A, D, C, with D's index changed from 3 to 1. The order of objects_ therefore
    // carries no meaning.
    if (i + 1 != objects_.size()) {
        objects_[i] = std::move(objects_.back());
        objects_[i]->sceneIndex_ = i;
    }
    objects_.pop_back();
}

void Scene::DestroyComponentNow(Component& c) {
    if (c.destroying_ || c.destroyed_) return;
    // The erase below drops the object's owning reference, so keep holds the component until
    // graveyard_ has it.
    auto keep = c.shared_from_this();
    c.destroying_ = true;
    c.RefreshEnabledState();
    routines_.StopAllOf(&c);
    if (c.awoken_) SafeCall([&] { c.OnDestroy(); });
    c.destroyed_ = true;
    auto& comps = c.object_->components_;
    comps.erase(std::remove(comps.begin(), comps.end(), keep), comps.end());
    graveyard_.push_back(keep);
}

void Scene::FlushDestroyed() {
    // Hooks may queue more work here, so the size is read again on each turn and the entry is
    // copied, as growth can move the vector's storage.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        Pending p = pending_[i];
        if (auto o = p.object.lock())
            DestroyObjectNow(*o);
        else if (auto c = p.component.lock())
            DestroyComponentNow(*c);
    }
    pending_.clear();
    // Expiry alone is not enough: graveyard_ still owns the components destroyed since the last
    // flush, so their weak references can still be locked.
    auto dead = [](const std::weak_ptr<Component>& w) {
        auto c = w.lock();
        return !c || c->destroyed_;
    };
    components_.erase(std::remove_if(components_.begin(), components_.end(), dead), components_.end());
    startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(),
                                     [&](const std::weak_ptr<Component>& w) {
                                         auto c = w.lock();
                                         return !c || c->destroyed_ || c->started_;
                                     }),
                      startQueue_.end());
    // Freed last: destructors may still look at the scene.
    auto freed = std::move(graveyard_);
    graveyard_.clear();
    // The list was moved to a local first, so anything a destructor destroys lands in graveyard_
    // and waits for the next flush.
    freed.clear();
}

void Scene::Clear() {
    // Makes Create refuse new objects, since one made by a hook now would be missing from the
    // copied root list.
    clearing_ = true;
    std::vector<std::shared_ptr<SceneObject>> roots;
    for (SceneObject* r : roots_) roots.push_back(r->shared_from_this());
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) DestroyObjectNow(**it);
    clearing_ = false;
    pending_.clear();
    FlushDestroyed();
}

void Scene::RunStart() {
    // The size is read on each turn, so a component added by a Start hook can start in this same
    // pass. A disabled or inactive one is skipped and stays queued for a later frame.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        auto c = startQueue_[i].lock();
        if (!c || c->started_ || c->destroyed_) continue;
        if (!c->isActiveAndEnabled()) continue;
        // Set before the call, so a Start that raises is not tried again.
        c->started_ = true;
        SafeCall([&] { c->Start(); });
    }
    startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(),
                                     [](const std::weak_ptr<Component>& w) {
                                         auto c = w.lock();
                                         return !c || c->destroyed_ || c->started_;
                                     }),
                      startQueue_.end());
}

void Scene::RunUpdate() {
    // Components added during the pass are left for the next one. Destroyed entries stay in place
    // until FlushDestroyed, which keeps the indices steady; hooks must therefore not call
    // FlushDestroyed or Clear from here.
    std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto c = components_[i].lock();
        if (c && c->started_ && c->isActiveAndEnabled()) SafeCall([&] { c->Update(); });
    }
}

void Scene::RunLateUpdate() {
    std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto c = components_[i].lock();
        // started_ is tested again because a component added during RunUpdate has not had its
        // Start yet.
        if (c && c->started_ && c->isActiveAndEnabled()) SafeCall([&] { c->LateUpdate(); });
    }
}

void Scene::BroadcastApplicationFocus(bool hasFocus) {
    std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto c = components_[i].lock();
        // Unlike the update phases, this does not ask for started_, so a component can be told
        // before its Start.
        if (c && c->isActiveAndEnabled()) SafeCall([&] { c->OnApplicationFocus(hasFocus); });
    }
}

void Scene::BroadcastApplicationPause(bool paused) {
    std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto c = components_[i].lock();
        if (c && c->isActiveAndEnabled()) SafeCall([&] { c->OnApplicationPause(paused); });
    }
}

}  // namespace engine
