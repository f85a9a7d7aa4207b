// The physics component kinds of object templates (Physics2D::RegisterTemplateComponents).
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/core/Errors.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {

using TplComponent = ObjectTemplate::Component;

// Builds messages such as: BoxCollider2D: "size" must be [x, y]. It does not return, so the
// readers below can go straight from a failed check to reading the value.
[[noreturn]] void Fail(const TplComponent& c, const char* key, const std::string& what) {
    throw ArgumentError(c.type + ": \"" + key + "\" must be " + what);
}
// Callers pass the component's current value as d, so a missing key leaves that setting as it was.
// A key that is present with the wrong type, null included, throws instead of falling back.
float Float(const TplComponent& c, const char* key, float d) {
    if (!c.settings.contains(key)) return d;
    if (!c.settings[key].is_number()) Fail(c, key, "a number");
    return c.settings[key].get<float>();
}
bool Bool(const TplComponent& c, const char* key, bool d) {
    if (!c.settings.contains(key)) return d;
    if (!c.settings[key].is_boolean()) Fail(c, key, "true or false");
    return c.settings[key].get<bool>();
}
Vector2 Vec2(const TplComponent& c, const char* key, Vector2 d) {
    if (!c.settings.contains(key)) return d;
    const Json& j = c.settings[key];
    // The array and length tests come first because j[0] and j[1] may be read only once both
    // elements are known to exist.
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) Fail(c, key, "[x, y]");
    return {j[0].get<float>(), j[1].get<float>()};
}

// Settings are applied one at a time, so a bad value throws with the earlier ones already set. The
// callers below catch that and destroy the collider.
void ColliderSettings(Collider2D& col, const TplComponent& c) {
    col.SetIsTrigger(Bool(c, "isTrigger", col.isTrigger()));
    col.SetOffset(Vec2(c, "offset", col.offset()));
    col.SetDensity(Float(c, "density", col.density()));
    col.SetFriction(Float(c, "friction", col.friction()));
    col.SetBounciness(Float(c, "bounciness", col.bounciness()));
}

}  // namespace

void Physics2D::RegisterTemplateComponents() {
    TemplateComponents::Register("Rigidbody2D", [](SceneObject& o, const TplComponent& c, const ObjectTemplate&) -> Ref<Component> {
        auto rb = o.AddComponent<Rigidbody2D>();
        if (c.settings.contains("bodyType")) {
            const Json& t = c.settings["bodyType"];
            // The order must match the values of RigidbodyType2D, since the index found here is
            // cast to it: "Static" is found at 2, which is RigidbodyType2D::Static.
            const char* names[] = {"Dynamic", "Kinematic", "Static"};
            int type = -1;
            // Accepts the number or the exact, case-sensitive name. Anything else, such as 1.0,
            // true or "static", leaves type at -1 and ends in Fail.
            if (t.is_number_integer()) type = t.get<int>();
            else if (t.is_string())
                for (int i = 0; i < 3; ++i)
                    if (t.get<std::string>() == names[i]) type = i;
            if (type < 0 || type > 2) Fail(c, "bodyType", "\"Dynamic\", \"Kinematic\" or \"Static\"");
            rb->SetBodyType(static_cast<RigidbodyType2D>(type));
        }
        rb->SetGravityScale(Float(c, "gravityScale", rb->gravityScale()));
        rb->SetFreezeRotation(Bool(c, "freezeRotation", rb->freezeRotation()));
        rb->SetDrag(Float(c, "drag", rb->drag()));
        rb->SetAngularDrag(Float(c, "angularDrag", rb->angularDrag()));
        return rb;
    });
    TemplateComponents::Register("BoxCollider2D", [](SceneObject& o, const TplComponent& c, const ObjectTemplate&) -> Ref<Component> {
        auto box = o.AddComponent<BoxCollider2D>();
        // The component is already on the object when its settings are read, so a failure has to
        // take it off again before the error goes on to the caller.
        try {
            ColliderSettings(*box, c);
            box->SetSize(Vec2(c, "size", box->size()));
        } catch (...) {
            Scene::DestroyImmediate(Ref<Component>(box));  // no collider of a shape it was not given
            throw;
        }
        return box;
    });
    TemplateComponents::Register("CircleCollider2D", [](SceneObject& o, const TplComponent& c, const ObjectTemplate&) -> Ref<Component> {
        auto circle = o.AddComponent<CircleCollider2D>();
        try {
            ColliderSettings(*circle, c);
            circle->SetRadius(Float(c, "radius", circle->radius()));
        } catch (...) {
            // Removed at once, as for the box, then the same exception is rethrown so that its
            // message reaches the caller.
            Scene::DestroyImmediate(Ref<Component>(circle));
            throw;
        }
        return circle;
    });
}

}  // namespace engine
