#pragma once
// A 2D collider: the shape of its object in the physics world. It belongs to the rigidbody on
// its object or the nearest parent, and moves with it; without one it stands still where its
// object is (moving the object moves it). A trigger reports overlaps and pushes nothing; a
// solid collider collides. Shapes are scaled by the object's world scale. Changes apply at the
// next fixed step.
#include <cstdint>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Vector2.h"

namespace engine {

class Rigidbody2D;

class Collider2D : public Component {
public:
    // Smallest extent a shape may have in the world (a narrower one takes part in no contact
    // and is reported once as an error): the physics engine's own tolerance is 0.005.
    static constexpr float kMinExtent = 0.01f;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);
    Vector2 offset() const { return offset_; }
    void SetOffset(Vector2 offset);
    float density() const { return density_; }
    // Raises engine::ArgumentError for a negative or non-finite density.
    void SetDensity(float density);
    float friction() const { return friction_; }
    void SetFriction(float friction);
    float bounciness() const { return bounciness_; }
    void SetBounciness(float bounciness);

    // The rigidbody it moves with, or absent.
    Ref<Rigidbody2D> attachedRigidbody() const;
    // Whether the world point lies inside the shape (as placed at the last step).
    bool OverlapPoint(Vector2 point) const;

    // The physics world's handle (0: not in the world).
    std::uint64_t id() const { return id_; }
    // Bumped by every change of the shape's settings.
    std::uint64_t shapeVersion() const { return shapeVersion_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // What the physics world needs of the shape: its kind and its sizes before scaling.
    enum class Kind { Box, Circle };
    virtual Kind kind() const = 0;
    virtual Vector2 boxSize() const { return {}; }
    virtual float circleRadius() const { return 0.0f; }
    // "BoxCollider2D on \"Name\"", for messages.
    std::string Describe(const char* type) const;

protected:
    void Changed() { ++shapeVersion_; }

private:
    bool isTrigger_ = false;
    Vector2 offset_;
    float density_ = 1.0f;
    float friction_ = 0.4f;
    float bounciness_ = 0.0f;
    std::uint64_t id_ = 0;
    std::uint64_t shapeVersion_ = 1;
};

class BoxCollider2D : public Collider2D {
public:
    Vector2 size() const { return size_; }
    // Raises engine::ArgumentError naming the collider for a size that is not above 0 on both
    // axes (or not finite); the size stays as it was.
    void SetSize(Vector2 size);

    Kind kind() const override { return Kind::Box; }
    Vector2 boxSize() const override { return size_; }

private:
    Vector2 size_{1.0f, 1.0f};
};

class CircleCollider2D : public Collider2D {
public:
    float radius() const { return radius_; }
    // Raises engine::ArgumentError naming the collider for a radius not above 0 (or not finite).
    void SetRadius(float radius);

    Kind kind() const override { return Kind::Circle; }
    float circleRadius() const override { return radius_; }

private:
    float radius_ = 0.5f;
};

}  // namespace engine
