/*
 * Checks and stores a collider's settings and ties the collider to the physics world. A setter
 * that refuses a value throws before storing it, so the old value stays; an accepted one bumps the
 * shape version, which the world compares before its next step to rebuild the fixture. Enabling
 * obtains the world's handle; disabling or destroying gives it back and sets it to 0.
 */
#include "engine/physics/Collider2D.h"

#include <cmath>

#include "engine/core/Errors.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {
std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
}  // namespace

std::string Collider2D::Describe(const char* type) const { return std::string(type) + " on \"" + name() + "\""; }

void Collider2D::SetIsTrigger(bool trigger) {
    // An equal value leaves the version alone, so the fixture is not rebuilt for nothing.
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    Changed();
}

void Collider2D::SetOffset(Vector2 offset) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        throw ArgumentError(Describe(kind() == Kind::Box ? "BoxCollider2D" : "CircleCollider2D") + ": the offset must be finite");
    offset_ = offset;
    Changed();
}

void Collider2D::SetDensity(float density) {
    if (!std::isfinite(density) || density < 0.0f) throw ArgumentError("a collider's density must be 0 or more, not " + Num(density));
    density_ = density;
    Changed();
}

void Collider2D::SetFriction(float friction) {
    if (!std::isfinite(friction) || friction < 0.0f) throw ArgumentError("a collider's friction must be 0 or more, not " + Num(friction));
    friction_ = friction;
    Changed();
}

void Collider2D::SetBounciness(float bounciness) {
    if (!std::isfinite(bounciness) || bounciness < 0.0f)
        throw ArgumentError("a collider's bounciness must be 0 or more, not " + Num(bounciness));
    bounciness_ = bounciness;
    Changed();
}

Ref<Rigidbody2D> Collider2D::attachedRigidbody() const {
    // Climbs from the collider's own object through its parents. A rigidbody with id 0 has no body
    // in the world and is passed over, so one on a farther parent may be found instead.
    for (const SceneObject* o = &gameObject(); o; o = o->parent().Get())
        for (const Ref<Rigidbody2D>& rb : o->GetComponents<Rigidbody2D>())
            if (rb && rb->id() != 0) return rb;
    return {};
}

bool Collider2D::OverlapPoint(Vector2 point) const { return id_ != 0 && Physics2D::ColliderContains(id_, point); }

void Collider2D::OnEnable() {
    if (id_ == 0) id_ = Physics2D::AddCollider(*this);
}

void Collider2D::OnDisable() {
    Physics2D::RemoveCollider(id_);
    id_ = 0;
}

void Collider2D::OnDestroy() {
    // If OnDisable has already run, the id is 0, which RemoveCollider ignores.
    Physics2D::RemoveCollider(id_);
    id_ = 0;
}

void BoxCollider2D::SetSize(Vector2 size) {
    // The negated form also refuses NaN, for which x > 0 is false.
    if (!(size.x > 0.0f) || !(size.y > 0.0f) || !std::isfinite(size.x) || !std::isfinite(size.y))
        throw ArgumentError(Describe("BoxCollider2D") + ": the size (" + Num(size.x) + ", " + Num(size.y) +
                            ") must be above 0 on both axes");
    size_ = size;
    Changed();
}

void CircleCollider2D::SetRadius(float radius) {
    if (!(radius > 0.0f) || !std::isfinite(radius))
        throw ArgumentError(Describe("CircleCollider2D") + ": the radius " + Num(radius) + " must be above 0");
    radius_ = radius;
    Changed();
}

}  // namespace engine
