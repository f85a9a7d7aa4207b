#pragma once
// Binds an effect component down a hierarchy: an observer (Observer, the derived class
// itself) puts BindBehaviour on its object when the object has a LimitComponent, and an
// observer on every child, and switches them with its own enabled flag. It does so when it
// is enabled, when it is disabled, and when its object's children change. Setup hooks let
// the derived class hand its state to new (or reset) behaviours and child observers.
//   EnableBehaviour(enable, reset): the object's BindBehaviour (added when missing and the
//   object has a LimitComponent) and every child's Observer (added when missing), from the
//   last child to the first, are set to enable; new ones, and with reset every one, get
//   SetupBehaviour / SetupObserver. Nothing is added to switch something off.
//   An observer that an observer above put on (or switched on) switches itself off when its
//   object is moved out from under an enabled observer of its class, so a child taken away
//   loses the effect.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace Framework {

template <class Observer, class LimitComponent, class BindBehaviour>
class BehaviourBinder_TransformChangedObserver : public engine::Component {
public:
    virtual void SetupObserver(Observer& observer) { (void)observer; }
    virtual void SetupBehaviour(BindBehaviour& behaviour) { (void)behaviour; }

    void EnableBehaviour(bool enable, bool reset) {
        engine::SceneObject& o = gameObject();
        if (o.IsBeingDestroyed()) enable = false;
        if (o.GetComponent<LimitComponent>()) {
            engine::Ref<BindBehaviour> b = o.GetComponent<BindBehaviour>();
            if (!b && enable) {
                if ((b = o.AddComponent<BindBehaviour>())) SetupBehaviour(*b);
            } else if (b && reset) {
                SetupBehaviour(*b);
            }
            if (b && b->enabled() != enable) b->SetEnabled(enable);
        }
        const auto& kids = o.childObjects();
        std::vector<engine::Ref<engine::SceneObject>> children;
        children.reserve(kids.size());
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) children.emplace_back(*it);
        for (const engine::Ref<engine::SceneObject>& child : children) {
            if (!child || child->IsBeingDestroyed()) continue;
            engine::Ref<Observer> obs = child->GetComponent<Observer>();
            if (!obs && enable) {
                obs = child->AddComponent<Observer>();
                if (!obs) continue;
                obs->MarkSpread();
                SetupObserver(*obs);
            } else if (obs && reset) {
                SetupObserver(*obs);
            }
            if (obs && obs->enabled() != enable) {
                if (enable) obs->MarkSpread();
                obs->SetEnabled(enable);
            }
        }
    }

    void OnEnable() override { EnableBehaviour(enabled(), false); }
    // Switched off, or its object deactivated or destroyed: the sub-tree's effect goes.
    void OnDisable() override { EnableBehaviour(false, false); }
    void OnTransformChildrenChanged() override {
        if (isActiveAndEnabled()) EnableBehaviour(enabled(), false);
    }
    void OnTransformParentChanged() override {
        if (!spread_) return;
        engine::SceneObject* parent = gameObject().parent().Get();
        engine::Ref<Observer> above = parent ? parent->GetComponent<Observer>() : engine::Ref<Observer>();
        if (above && above->enabled()) return;
        spread_ = false;
        SetEnabled(false);
    }

    bool spread() const { return spread_; }
    void MarkSpread() { spread_ = true; }

private:
    bool spread_ = false;
};

}  // namespace Framework
