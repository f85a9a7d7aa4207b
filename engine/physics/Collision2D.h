#pragma once
// The record of a 2D collision, as the object hearing it sees it: `collider` and `rigidbody`
// are the incoming (other) object's, `otherCollider` and `otherRigidbody` the hearer's own (the
// names the content expects). Contact points are in world units, the normal points from the
// hearer's collider towards the incoming one; an Exit carries no points.
#include <cstdint>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/scene/Vector2.h"

namespace engine {

class Collider2D;
class Rigidbody2D;
class SceneObject;
class Transform;

struct ContactPoint2D {
    Vector2 point;
    Vector2 normal;
    float separation = 0.0f;  // below 0: overlapping by that much
};

class Collision2D {
public:
    Ref<Collider2D> collider;        // the incoming object's collider
    Ref<Collider2D> otherCollider;   // the hearer's own
    Ref<Rigidbody2D> rigidbody;      // the incoming object's rigidbody, absent when it has none
    Ref<Rigidbody2D> otherRigidbody;
    std::vector<ContactPoint2D> contacts;
    Vector2 relativeVelocity;        // the incoming body's velocity minus the hearer's, at the step

    std::int32_t contactCount() const { return static_cast<std::int32_t>(contacts.size()); }
    // The incoming collider's object and transform (absent once it is destroyed).
    Ref<SceneObject> gameObject() const;
    Ref<Transform> transform() const;
};

}  // namespace engine
