#pragma once
// Script-facing registration of the 2D physics, under "Engine.":
//   Engine.Physics2D        gravity (read/write), autoSimulation (read/write), Simulate(step),
//                           OverlapPointAll(point)
//   Engine.Rigidbody2D      bodyType, isKinematic, gravityScale, freezeRotation, drag,
//                           angularDrag, velocity, angularVelocity (read/write); mass, position;
//                           AddForce(force [, mode])
//   Engine.Collider2D       isTrigger, offset, density, friction, bounciness (read/write);
//                           attachedRigidbody; OverlapPoint(point)
//   Engine.BoxCollider2D    size (read/write)      Engine.CircleCollider2D  radius (read/write)
//   Engine.Collision2D      collider, otherCollider, rigidbody, otherRigidbody, gameObject,
//                           transform, contacts, contactCount, relativeVelocity, GetContact(i)
//   Engine.ContactPoint2D   point, normal, separation
//   Engine.RigidbodyType2D, Engine.ForceMode2D
// and the component kinds "Rigidbody2D", "Collider2D" (found only), "BoxCollider2D",
// "CircleCollider2D" (engine/scene/ComponentKinds.h).
namespace engine::script {
class LuaState;
}

namespace engine {
void BindPhysics(engine::script::LuaState& lua);
// The component kinds; BindPhysics registers them as well.
void RegisterPhysicsComponentKinds();
}
