#pragma once
// The 2D physics world, over Box2D 2.4 (the only code that includes it is this module's).
// Colliders and rigidbodies join it when they are enabled and leave when disabled or
// destroyed. At every fixed step of the frame loop (FrameSystems::RunFixedStep, after the
// scripts' fixed-step functions) the world:
//   1. places the bodies of static and kinematic objects, and of any object moved by hand,
//      where their objects are, and rebuilds the shapes whose settings changed;
//   2. steps the simulation by the fixed step (8 velocity and 3 position iterations);
//   3. writes the dynamic bodies' places back to their objects;
//   4. reports the contacts (ContactListener2D): pairs that touch now and did not at the step
//      before enter, pairs that touched then and still do stay, the others exit; in the order
//      of the colliders' creation, exits last. Triggers of kinematic and static bodies meet
//      too (Box2D pairs only bodies of which one is dynamic; the world tests those overlaps
//      itself).
// Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/scene/Vector2.h"

namespace engine {

class Collider2D;
class Rigidbody2D;

class Physics2D {
public:
    static Vector2 gravity();
    static void SetGravity(Vector2 g);
    // Off: the fixed steps do not move the world; Simulate does.
    static bool autoSimulation();
    static void SetAutoSimulation(bool on);

    // One step of step seconds (what each fixed step does).
    static void Simulate(float step);
    // The colliders whose shapes contain the world point, in the order of their creation.
    static std::vector<Ref<Collider2D>> OverlapPointAll(Vector2 point);

    struct Stats {
        std::size_t bodies = 0;
        std::size_t colliders = 0;
        std::size_t touching = 0;  // pairs touching after the last step
        std::uint64_t steps = 0;
        double simulateSeconds = 0;  // spent in Simulate, all steps
        double box2dSeconds = 0;     // of which inside Box2D's own step
    };
    static Stats stats();

    // Drops the world and everything in it (components stay, out of it, until re-enabled).
    static void Reset();

    // Registers the template component kinds "Rigidbody2D", "BoxCollider2D" and
    // "CircleCollider2D" (see docs/content-formats.md).
    static void RegisterTemplateComponents();

    // For the components.
    static std::uint64_t AddCollider(Collider2D& collider);
    static void RemoveCollider(std::uint64_t id);
    static std::uint64_t AddRigidbody(Rigidbody2D& body);
    static void RemoveRigidbody(std::uint64_t id);
    static bool BodyState(std::uint64_t rigidbodyId, Vector2& position, Vector2& velocity, float& angularVelocity, float& mass);
    static void ApplyForce(std::uint64_t rigidbodyId, Vector2 force, bool impulse);
    static bool ColliderContains(std::uint64_t colliderId, Vector2 point);
};

}  // namespace engine
