#pragma once
// What a component implements to hear the 2D contacts of its object. At every fixed step of
// the physics, each pair of colliders that touches reports, to the components of each
// collider's object (and of its rigidbody's object, when that is another): Enter in the step
// in which the contact begins, Stay in every later step while it lasts, Exit in the step in
// which it ends (a collider disabled or destroyed ends its contacts). A pair in which either
// collider is a trigger reports as a trigger, with the other collider; any other pair as a
// collision, with its record. Errors raised by a handler are logged; the others still hear.
#include "engine/scene/Ref.h"

namespace engine {

class Collider2D;
class Collision2D;

class ContactListener2D {
public:
    virtual ~ContactListener2D() = default;
    virtual void OnTriggerEnter2D(const Ref<Collider2D>& other) { (void)other; }
    virtual void OnTriggerStay2D(const Ref<Collider2D>& other) { (void)other; }
    virtual void OnTriggerExit2D(const Ref<Collider2D>& other) { (void)other; }
    virtual void OnCollisionEnter2D(const Collision2D& collision) { (void)collision; }
    virtual void OnCollisionStay2D(const Collision2D& collision) { (void)collision; }
    virtual void OnCollisionExit2D(const Collision2D& collision) { (void)collision; }
};

}  // namespace engine
