/*
 * Follows the incoming collider's reference to its object and transform, and returns an absent
 * reference when the collider itself is absent.
 */
#include "engine/physics/Collision2D.h"

#include "engine/physics/Collider2D.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine {

Ref<SceneObject> Collision2D::gameObject() const {
    return collider ? Ref<SceneObject>(&collider->gameObject()) : Ref<SceneObject>();
}

Ref<Transform> Collision2D::transform() const {
    return collider ? Ref<Transform>(&collider->transform()) : Ref<Transform>();
}

}  // namespace engine
