/*
 * Makes the colour effects and the rounded corners available by name, both to Lua and to object
 * templates. BindEffects first registers the component kinds, then describes each class to the
 * script state, with small adapters where a member is not bound directly. MakeRoundCorners is the
 * path for templates, which reads settings that adding a component by name does not supply.
 */
#include "shell/ui/BindingsEffects.h"

#include "engine/assets/Color.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/script/Class.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/core/Errors.h"
#include "engine/scene/ComponentKinds.h"
#include "shell/ui/RenderUtil.h"
#include "shell/ui/RoundCorners.h"
#include "shell/ui/SpriteColorRecorder.h"
#include "shell/ui/UIAddColorFilter.h"
#include "shell/ui/UIGrayFilter.h"
#include "shell/ui/UIPureColorFilter.h"

namespace Framework {

namespace {

using engine::script::Class;

// Hands the colour out by value, so a script that changes one channel has to assign the whole
// colour back.
engine::Color RecorderColor(const Tovik::SpriteColorRecorder& r) { return r.color; }
void SetRecorderColor(Tovik::SpriteColorRecorder& r, const engine::Color& c) { r.color = c; }

// {"type": "RoundCorners", "radius": 12} in an object template.
engine::Ref<engine::Component> MakeRoundCorners(engine::SceneObject& o, const engine::ObjectTemplate::Component& c,
                                               const engine::ObjectTemplate&) {
    auto r = o.AddComponent<RoundCorners>();
    if (c.settings.contains("radius")) {
        // A missing radius keeps the component's own default, while a wrong type is an error: 12
        // is accepted, "12" in quotes throws.
        if (!c.settings["radius"].is_number()) throw engine::ArgumentError("RoundCorners: \"radius\" must be a number");
        r->radius = c.settings["radius"].get<float>();
    }
    return r;
}

}  // namespace

void RegisterEffectComponentKinds() {
    using engine::ComponentKinds;
    ComponentKinds::Register<UIGrayFilter>("Framework.UIGrayFilter");
    ComponentKinds::Register<UIPureColorFilter>("Framework.UIPureColorFilter");
    ComponentKinds::Register<UIAddColorFilter>("Framework.UIAddColorFilter");
    ComponentKinds::Register<Tovik::SpriteColorRecorder>("Tovik.SpriteColorRecorder");
    ComponentKinds::Register<RoundCorners>("RoundCorners");
    // RoundCorners is registered twice on purpose: the kind above serves adding by name, this
    // factory serves templates and applies their radius.
    engine::TemplateComponents::Register("RoundCorners", &MakeRoundCorners);
}

void BindEffects(engine::script::LuaState& lua) {
    RegisterEffectComponentKinds();

    // Has no operations of its own, so scripts control it through what the Component base offers.
    Class<UIGrayFilter>(lua, "Framework.UIGrayFilter").Base<engine::Component>();
    Class<UIPureColorFilter>(lua, "Framework.UIPureColorFilter")
        .Base<engine::Component>()
        .Method<&UIPureColorFilter::SetPureColor>("SetPureColor");
    Class<UIAddColorFilter>(lua, "Framework.UIAddColorFilter")
        .Base<engine::Component>()
        .Method<&UIAddColorFilter::SetAddColor>("SetAddColor");

    using Obj = engine::SceneObject;
    using Tr = engine::Transform;
    // Each name is bound twice, once for a Transform and once for a SceneObject, so scripts may
    // pass either. The casts pick the overload, since the bare function name would be ambiguous as
    // a template argument.
    Class<RenderUtil>(lua, "Framework.RenderUtil")
        .StaticMethod<static_cast<void (*)(Tr&, float, float, float, float)>(&RenderUtil::AdjustRendererColor)>(
            "AdjustRendererColor")
        .StaticMethod<static_cast<void (*)(Obj&, float, float, float, float)>(&RenderUtil::AdjustRendererColor)>(
            "AdjustRendererColor")
        .StaticMethod<static_cast<void (*)(Tr&)>(&RenderUtil::UnadjustRendererColor)>("UnadjustRendererColor")
        .StaticMethod<static_cast<void (*)(Obj&)>(&RenderUtil::UnadjustRendererColor)>("UnadjustRendererColor");

    Class<Tovik::SpriteColorRecorder>(lua, "Tovik.SpriteColorRecorder")
        .Base<engine::Component>()
        .Property<&RecorderColor, &SetRecorderColor>("color");
    Class<RoundCorners>(lua, "RoundCorners").Base<engine::Component>().Property<&RoundCorners::radius>("radius");
}

}  // namespace Framework
