#pragma once
// Forwards the 2D contacts of its object (engine/physics: enter, stay at every fixed step,
// exit) to six callbacks that scripts assign; a field left empty does nothing. A Lua error in
// a callback is logged and the contact goes on.
#include "engine/physics/ContactListener2D.h"
#include "engine/scene/Component.h"
#include "shell/lua/DelegateCollider2D.h"
#include "shell/lua/DelegateCollision2D.h"

namespace Framework {

class Physic2D2Lua : public engine::Component, public engine::ContactListener2D {
public:
    DelegateCollider2D onTriggerEnter2D;
    DelegateCollider2D onTriggerStay2D;
    DelegateCollider2D onTriggerExit2D;
    DelegateCollision2D onCollisionEnter2D;
    DelegateCollision2D onCollisionStay2D;
    DelegateCollision2D onCollisionExit2D;

    void OnTriggerEnter2D(const engine::Ref<engine::Collider2D>& other) override {
        if (onTriggerEnter2D) onTriggerEnter2D(other);
    }
    void OnTriggerStay2D(const engine::Ref<engine::Collider2D>& other) override {
        if (onTriggerStay2D) onTriggerStay2D(other);
    }
    void OnTriggerExit2D(const engine::Ref<engine::Collider2D>& other) override {
        if (onTriggerExit2D) onTriggerExit2D(other);
    }
    void OnCollisionEnter2D(const engine::Collision2D& collision) override {
        if (onCollisionEnter2D) onCollisionEnter2D(collision);
    }
    void OnCollisionStay2D(const engine::Collision2D& collision) override {
        if (onCollisionStay2D) onCollisionStay2D(collision);
    }
    void OnCollisionExit2D(const engine::Collision2D& collision) override {
        if (onCollisionExit2D) onCollisionExit2D(collision);
    }
};

}  // namespace Framework
