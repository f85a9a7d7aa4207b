#pragma once
// A 2D rigidbody: the body its object's colliders (and those of its children without a
// rigidbody of their own) move with. Dynamic bodies fall, collide and are pushed, and write
// their position and rotation back to the object after each fixed step; kinematic bodies move
// only by their velocity or by their object being moved, and push dynamic ones; static bodies
// stand still. Moving the object by hand places the body there at the next step.
#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/scene/Vector2.h"

namespace engine {

enum class RigidbodyType2D : std::int32_t { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class ForceMode2D : std::int32_t { Force = 0, Impulse = 1 };

class Rigidbody2D : public Component {
public:
    RigidbodyType2D bodyType() const { return bodyType_; }
    void SetBodyType(RigidbodyType2D type);
    bool isKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
    void SetIsKinematic(bool kinematic) { SetBodyType(kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic); }
    float gravityScale() const { return gravityScale_; }
    void SetGravityScale(float scale);
    bool freezeRotation() const { return freezeRotation_; }
    void SetFreezeRotation(bool freeze);
    float drag() const { return drag_; }
    void SetDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);

    // Units a second; degrees a second. Set ones apply at the next step.
    Vector2 velocity() const;
    void SetVelocity(Vector2 v);
    float angularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    // The body's mass (from its colliders' densities and areas), 0 before its first step.
    float mass() const;
    // A force (for the next step) or an impulse (at once) through the centre of mass.
    void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D::Force);
    // The body's place in the world as of the last step (the object's until then).
    Vector2 position() const;

    std::uint64_t id() const { return id_; }
    std::uint64_t settingsVersion() const { return settingsVersion_; }
    // For the physics world: a velocity set since the last step, taken once.
    bool TakeVelocity(Vector2& v);
    bool TakeAngularVelocity(float& degreesPerSecond);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Changed() { ++settingsVersion_; }

    RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
    float gravityScale_ = 1.0f;
    bool freezeRotation_ = false;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    Vector2 velocity_;
    float angularVelocity_ = 0.0f;
    bool velocitySet_ = false;
    bool angularVelocitySet_ = false;
    std::uint64_t id_ = 0;
    std::uint64_t settingsVersion_ = 1;
};

}  // namespace engine
