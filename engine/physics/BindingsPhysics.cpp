/*
 * Makes the 2D physics types available to Lua under "Engine." names. BindPhysics registers the
 * component kinds first, then the enums, then the classes, with each base ahead of the classes
 * derived from it. The small functions in the unnamed namespace give the binding templates plain
 * function addresses where the engine offers static calls, data members or a method with an
 * optional argument. They hold no state: reads and writes go straight to Physics2D or to the
 * object passed in.
 */
#include "engine/physics/BindingsPhysics.h"

#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/script/Class.h"
#include "engine/script/Enum.h"

namespace engine {

namespace {

using script::Class;
using script::Defaults;
using script::Enum;

// The Physics2D wrappers add no checks of their own; values from a script reach the engine as they
// are.
Vector2 Gravity() { return Physics2D::gravity(); }
void SetGravity(Vector2 g) { Physics2D::SetGravity(g); }
bool AutoSim() { return Physics2D::autoSimulation(); }
void SetAutoSim(bool on) { Physics2D::SetAutoSimulation(on); }
void Simulate(float step) { Physics2D::Simulate(step); }
std::vector<Ref<Collider2D>> OverlapPointAll(Vector2 p) { return Physics2D::OverlapPointAll(p); }

// collider, otherCollider and the two bodies are data members of Collision2D, whereas gameObject
// and transform are calls; these getters give scripts the same read-only form for both.
Ref<Collider2D> CollisionCollider(const Collision2D& c) { return c.collider; }
Ref<Collider2D> CollisionOther(const Collision2D& c) { return c.otherCollider; }
Ref<Rigidbody2D> CollisionBody(const Collision2D& c) { return c.rigidbody; }
Ref<Rigidbody2D> CollisionOtherBody(const Collision2D& c) { return c.otherRigidbody; }
Ref<SceneObject> CollisionObject(const Collision2D& c) { return c.gameObject(); }
Ref<Transform> CollisionTransform(const Collision2D& c) { return c.transform(); }
// Returns the list by value, so changing the result leaves the collision's own contacts alone.
// GetContact fetches a single point without copying the whole list.
std::vector<ContactPoint2D> CollisionContacts(const Collision2D& c) { return c.contacts; }
int CollisionCount(const Collision2D& c) { return c.contactCount(); }
Vector2 CollisionVelocity(const Collision2D& c) { return c.relativeVelocity; }
// The index counts from 0, also when called from Lua. With two contacts 0 and 1 are valid, and 2
// throws "no contact 2 of 2"; a collision without contacts refuses every index.
ContactPoint2D GetContact(const Collision2D& c, int index) {
    // The negative test has to precede the cast below, which would turn -1 into a huge index. The
    // upper bound relies on contactCount() never exceeding the size of contacts.
    if (index < 0 || index >= c.contactCount())
        throw ArgumentOutOfRangeError("Collision2D.GetContact: no contact " + std::to_string(index) + " of " +
                                      std::to_string(c.contactCount()));
    return c.contacts[static_cast<std::size_t>(index)];
}
// Spells out all three parameters so that the binding can attach a default to the last one.
void AddForce(Rigidbody2D& rb, Vector2 force, ForceMode2D mode) { rb.AddForce(force, mode); }

}  // namespace

// The strings here are the names scripts use, so renaming one breaks scripts even though the C++
// still compiles. A new class belongs after its base, and a new enum before any class that uses
// its values.
void BindPhysics(script::LuaState& lua) {
    RegisterPhysicsComponentKinds();
    Enum<RigidbodyType2D>(lua, "Engine.RigidbodyType2D")
        .Value("Dynamic", RigidbodyType2D::Dynamic)
        .Value("Kinematic", RigidbodyType2D::Kinematic)
        .Value("Static", RigidbodyType2D::Static);
    Enum<ForceMode2D>(lua, "Engine.ForceMode2D").Value("Force", ForceMode2D::Force).Value("Impulse", ForceMode2D::Impulse);
    Class<Physics2D>(lua, "Engine.Physics2D")
        .StaticProperty<&Gravity, &SetGravity>("gravity")
        .StaticProperty<&AutoSim, &SetAutoSim>("autoSimulation")
        .StaticMethod<&Simulate>("Simulate")
        .StaticMethod<&OverlapPointAll>("OverlapPointAll");
    // mass and position have no setter here, so scripts can read them but not assign them.
    // AddForce without a mode acts as ForceMode2D::Force, the value given through Defaults.
    Class<Rigidbody2D>(lua, "Engine.Rigidbody2D")
        .Base<Component>()
        .Property<&Rigidbody2D::bodyType, &Rigidbody2D::SetBodyType>("bodyType")
        .Property<&Rigidbody2D::isKinematic, &Rigidbody2D::SetIsKinematic>("isKinematic")
        .Property<&Rigidbody2D::gravityScale, &Rigidbody2D::SetGravityScale>("gravityScale")
        .Property<&Rigidbody2D::freezeRotation, &Rigidbody2D::SetFreezeRotation>("freezeRotation")
        .Property<&Rigidbody2D::drag, &Rigidbody2D::SetDrag>("drag")
        .Property<&Rigidbody2D::angularDrag, &Rigidbody2D::SetAngularDrag>("angularDrag")
        .Property<&Rigidbody2D::velocity, &Rigidbody2D::SetVelocity>("velocity")
        .Property<&Rigidbody2D::angularVelocity, &Rigidbody2D::SetAngularVelocity>("angularVelocity")
        .ReadOnly<&Rigidbody2D::mass>("mass")
        .ReadOnly<&Rigidbody2D::position>("position")
        .Method<&AddForce>("AddForce", Defaults(ForceMode2D::Force));
    // Holds what all collider shapes share. The box and circle classes below name it as their base
    // and add just their own dimensions, so a property meant for every shape belongs here.
    Class<Collider2D>(lua, "Engine.Collider2D")
        .Base<Component>()
        .Property<&Collider2D::isTrigger, &Collider2D::SetIsTrigger>("isTrigger")
        .Property<&Collider2D::offset, &Collider2D::SetOffset>("offset")
        .Property<&Collider2D::density, &Collider2D::SetDensity>("density")
        .Property<&Collider2D::friction, &Collider2D::SetFriction>("friction")
        .Property<&Collider2D::bounciness, &Collider2D::SetBounciness>("bounciness")
        .ReadOnly<&Collider2D::attachedRigidbody>("attachedRigidbody")
        .Method<&Collider2D::OverlapPoint>("OverlapPoint");
    Class<BoxCollider2D>(lua, "Engine.BoxCollider2D").Base<Collider2D>().Property<&BoxCollider2D::size, &BoxCollider2D::SetSize>("size");
    Class<CircleCollider2D>(lua, "Engine.CircleCollider2D")
        .Base<Collider2D>()
        .Property<&CircleCollider2D::radius, &CircleCollider2D::SetRadius>("radius");
    // Binds the data members directly, with no wrapper functions, unlike Collision2D below.
    Class<ContactPoint2D>(lua, "Engine.ContactPoint2D")
        .Property<&ContactPoint2D::point>("point")
        .Property<&ContactPoint2D::normal>("normal")
        .Property<&ContactPoint2D::separation>("separation");
    // Every property goes through a getter taking a const Collision2D, so a script can inspect a
    // collision but not alter it through these.
    Class<Collision2D>(lua, "Engine.Collision2D")
        .ReadOnly<&CollisionCollider>("collider")
        .ReadOnly<&CollisionOther>("otherCollider")
        .ReadOnly<&CollisionBody>("rigidbody")
        .ReadOnly<&CollisionOtherBody>("otherRigidbody")
        .ReadOnly<&CollisionObject>("gameObject")
        .ReadOnly<&CollisionTransform>("transform")
        .ReadOnly<&CollisionContacts>("contacts")
        .ReadOnly<&CollisionCount>("contactCount")
        .ReadOnly<&CollisionVelocity>("relativeVelocity")
        .Method<&GetContact>("GetContact");
}

// Needs no Lua state, so it can also run apart from BindPhysics. The names must match those given
// to the classes above, or a component would be known by one name as a kind and by another as a
// class.
void RegisterPhysicsComponentKinds() {
    ComponentKinds::Register<Rigidbody2D>("Engine.Rigidbody2D");
    // The general collider is the one kind marked FindOnly; the concrete box and circle shapes are
    // registered without that mark.
    ComponentKinds::Register<Collider2D>("Engine.Collider2D", ComponentKinds::FindOnly);
    ComponentKinds::Register<BoxCollider2D>("Engine.BoxCollider2D");
    ComponentKinds::Register<CircleCollider2D>("Engine.CircleCollider2D");
}

}  // namespace engine
