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

    // The object's Effect; with add, one is attached when the object has a UI graphic and
    // none. Found once and kept while it lives.
    Effect* OwnEffect(bool add) {
        if (Effect* e = effect_.Get()) return e;
        engine::SceneObject& o = gameObject();
        if (!o.GetComponent<engine::Graphic>()) return nullptr;
        effect_ = o.GetComponent<Effect>();
        if (!effect_ && add) {
            effect_ = o.AddComponent<Effect>();
            if (Effect* made = effect_.Get()) SetupEffect(*made);
        }
        return effect_.Get();
    }

    // Calls fn(child object, its filter or null) for every child, from the last to the first.
    // The children's filters are found once and kept while they live; the list follows the
    // children as they come and go.
    template <class Fn>
    void EachChild(Fn&& fn) {
        const auto& kids = gameObject().childObjects();
        if (children_.size() != kids.size()) children_.resize(kids.size());
        for (std::size_t i = kids.size(); i-- > 0;) {
            if (i >= kids.size() || i >= children_.size()) continue;  // a hook changed the list
            engine::SceneObject* child = kids[i];
            if (!child || child->IsBeingDestroyed()) continue;
            Child& c = children_[i];
            Filter* f = c.object == child ? c.filter.Get() : nullptr;
            if (!f) {
                c.object = child;
                c.filter = child->GetComponent<Filter>();
                f = c.filter.Get();
            }
            fn(*child, f);
        }
    }

    void Apply() {
        if (Effect* e = OwnEffect(true); e && !e->enabled()) e->SetEnabled(true);
        EachChild([this](engine::SceneObject& child, Filter* f) {
            if (f) {
                if (!f->enabled()) {
                    f->MarkSpread();
                    f->SetEnabled(true);
                }
            } else if (engine::Ref<Filter> made = child.AddComponent<Filter>()) {
                made->MarkSpread();
                SetupChild(*made);
            }
        });
    }

    void Unapply() {
        if (Effect* e = OwnEffect(false)) e->SetEnabled(false);
        EachChild([](engine::SceneObject&, Filter* f) {
            if (f) f->SetEnabled(false);
        });
    }

private:
    struct Child {
        engine::SceneObject* object = nullptr;  // compared only, never followed
        engine::Ref<Filter> filter;
    };
    bool spread_ = false;
    engine::Ref<Effect> effect_;
    std::vector<Child> children_;
};

}  // namespace Framework
