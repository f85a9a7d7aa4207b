/*
 * Keeps a rigidbody's settings and hands them to the physics world without changing the simulated
 * body itself. Setters check the value, store it and raise settingsVersion_. Velocities are also
 * flagged as pending until TakeVelocity or TakeAngularVelocity collects them. Getters of simulated
 * state ask Physics2D through id_, which is nonzero only between joining the world and leaving it,
 * and fall back to a local value otherwise.
 */
#include "engine/physics/Rigidbody2D.h"

#include <cmath>

#include "engine/core/Errors.h"
#include "engine/physics/Physics2D.h"

namespace engine {

namespace {
// Returns the value so that a setter can check and assign in one expression; a throw comes before
// the assignment and the old value stays.
float Finite(float v, const char* what) {
    if (!std::isfinite(v)) throw ArgumentError(std::string("a rigidbody's ") + what + " must be finite");
    return v;
}
}  // namespace

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    // An enum class can hold any integer through a cast, so values outside the three are turned
    // away here.
    if (type != RigidbodyType2D::Dynamic && type != RigidbodyType2D::Kinematic && type != RigidbodyType2D::Static)
        throw ArgumentError("a rigidbody's body type must be Dynamic (0), Kinematic (1) or Static (2)");
    bodyType_ = type;
    Changed();
}
void Rigidbody2D::SetGravityScale(float scale) {
    gravityScale_ = Finite(scale, "gravity scale");
    Changed();
}
void Rigidbody2D::SetFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    Changed();
}
void Rigidbody2D::SetDrag(float drag) {
    // Finite has to run first: NaN < 0 is false, so the range test alone would let NaN through.
    if (Finite(drag, "drag") < 0.0f) throw ArgumentError("a rigidbody's drag must be 0 or more");
    drag_ = drag;
    Changed();
}
void Rigidbody2D::SetAngularDrag(float drag) {
    if (Finite(drag, "angular drag") < 0.0f) throw ArgumentError("a rigidbody's angular drag must be 0 or more");
    angularDrag_ = drag;
    Changed();
}

Vector2 Rigidbody2D::velocity() const {
    // A pending velocity wins over the simulated one, so a script reads back what it has just set
    // before the next step.
    if (velocitySet_) return velocity_;
    Vector2 p, v;
    float w = 0, m = 0;
    if (id_ && Physics2D::BodyState(id_, p, v, w, m)) return v;
    return velocity_;
}
void Rigidbody2D::SetVelocity(Vector2 v) {
    velocity_ = {Finite(v.x, "velocity"), Finite(v.y, "velocity")};
    velocitySet_ = true;
    Changed();
}
float Rigidbody2D::angularVelocity() const {
    if (angularVelocitySet_) return angularVelocity_;
    Vector2 p, v;
    float w = 0, m = 0;
    if (id_ && Physics2D::BodyState(id_, p, v, w, m)) return w;
    return angularVelocity_;
}
void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
    angularVelocity_ = Finite(degreesPerSecond, "angular velocity");
    angularVelocitySet_ = true;
    Changed();
}
float Rigidbody2D::mass() const {
    Vector2 p, v;
    float w = 0, m = 0;
    return id_ && Physics2D::BodyState(id_, p, v, w, m) ? m : 0.0f;
}
void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode) {
    // Checked before id_, so a bad force throws even while the body is out of the world. A good
    // force is then dropped, not kept for later.
    Finite(force.x, "force");
    Finite(force.y, "force");
    if (id_) Physics2D::ApplyForce(id_, force, mode == ForceMode2D::Impulse);
}
Vector2 Rigidbody2D::position() const {
    Vector2 p, v;
    float w = 0, m = 0;
    if (id_ && Physics2D::BodyState(id_, p, v, w, m)) return p;
    const Vector3 at = transform().position();
    return {at.x, at.y};
}

bool Rigidbody2D::TakeVelocity(Vector2& v) {
    if (!velocitySet_) return false;
    // Only the flag is cleared. velocity_ keeps its value as the fallback of velocity() when there
    // is no body state.
    velocitySet_ = false;
    v = velocity_;
    return true;
}
bool Rigidbody2D::TakeAngularVelocity(float& degreesPerSecond) {
    if (!angularVelocitySet_) return false;
    angularVelocitySet_ = false;
    degreesPerSecond = angularVelocity_;
    return true;
}

void Rigidbody2D::OnEnable() {
    // The test keeps a repeated OnEnable from registering the same component twice and losing the
    // first id.
    if (id_ == 0) id_ = Physics2D::AddRigidbody(*this);
}
void Rigidbody2D::OnDisable() {
    Physics2D::RemoveRigidbody(id_);
    id_ = 0;
}
void Rigidbody2D::OnDestroy() {
    Physics2D::RemoveRigidbody(id_);
    id_ = 0;
}

}  // namespace engine
