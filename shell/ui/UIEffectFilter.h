#pragma once
// The scheme the UI colour filters share (UIGrayFilter, UIPureColorFilter, UIAddColorFilter):
// a filter spreads its effect component (Effect) over its object's whole sub-tree.
//   Enabled, and whenever its object's children change while it is enabled: its object gets
//   an Effect when it has a UI graphic (a new one, or its disabled one enabled), and every
//   child, from the last to the first, gets a filter of the same class (new or enabled),
//   which does the same below it.
//   Disabled: its object's Effect and every child's filter are disabled (not removed), so
//   the recorded looks come back over the whole sub-tree, and enabling it again brings the
//   effect back.
//   A filter that a filter above put on (or switched on) switches itself off when its object
//   is moved out from under an enabled filter of its class, so a child taken away loses the
//   effect. An Effect already enabled keeps its own colour when the filter is enabled; only
//   the colour setters push a new one down.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace Framework {

template <class Filter, class Effect>
class UIEffectFilter : public engine::Component {
public:
    void OnEnable() override { Apply(); }
    void OnDisable() override { Unapply(); }
    void OnTransformChildrenChanged() override {
        if (isActiveAndEnabled()) Apply();
    }
    void OnTransformParentChanged() override {
        if (!spread_) return;
        engine::SceneObject* parent = gameObject().parent().Get();
        engine::Ref<Filter> above = parent ? parent->GetComponent<Filter>() : engine::Ref<Filter>();
        if (above && above->enabled()) return;  // the filter above takes it in
        spread_ = false;
        SetEnabled(false);
    }

    // Whether a filter above put this one on or switched it on.
    bool spread() const { return spread_; }
    void MarkSpread() { spread_ = true; }

protected:
    // A new Effect of the filter's object, and a new filter of a child: give them the
    // filter's colour (the colour filters).
    virtual void SetupEffect(Effect&) {}
    virtual void SetupChild(Filter&) {}

    // The children, last first; the list is taken first, since hooks may change it.
    std::vector<engine::Ref<engine::SceneObject>> ChildrenLastFirst() const {
        const auto& kids = gameObject().childObjects();
        std::vector<engine::Ref<engine::SceneObject>> out;
        out.reserve(kids.size());
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) out.emplace_back(*it);
        return out;
    }

    void Apply() {
        engine::SceneObject& o = gameObject();
        if (o.GetComponent<engine::Graphic>()) {
            if (engine::Ref<Effect> e = o.GetComponent<Effect>()) {
                if (!e->enabled()) e->SetEnabled(true);
            } else if ((e = o.AddComponent<Effect>())) {
                SetupEffect(*e);
            }
        }
        for (const engine::Ref<engine::SceneObject>& child : ChildrenLastFirst()) {
            if (!child || child->IsBeingDestroyed()) continue;
            if (engine::Ref<Filter> f = child->GetComponent<Filter>()) {
                if (!f->enabled()) {
                    f->MarkSpread();
                    f->SetEnabled(true);
                }
            } else if ((f = child->AddComponent<Filter>())) {
                f->MarkSpread();
                SetupChild(*f);
            }
        }
    }

    void Unapply() {
        engine::SceneObject& o = gameObject();
        if (engine::Ref<Effect> e = o.GetComponent<Effect>()) e->SetEnabled(false);
        for (const engine::Ref<engine::SceneObject>& child : ChildrenLastFirst())
            if (child)
                if (engine::Ref<Filter> f = child->GetComponent<Filter>()) f->SetEnabled(false);
    }

private:
    bool spread_ = false;
};

}  // namespace Framework
