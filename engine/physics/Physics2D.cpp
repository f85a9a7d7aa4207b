/*
 * Keeps a Box2D world in step with the scene and reports contacts to listeners. Components
 * register for an id; their records live in one lazily created World, which a fixed-step callback
 * drives through Simulate. Each step copies scene changes into Box2D, steps it, writes moved
 * bodies back to their transforms, gathers the touching pairs and compares them with the previous
 * step's to choose Enter, Stay or Exit. That order matters: listeners run last, when the world is
 * no longer being stepped, so they may add or remove colliders.
 */
#include "engine/physics/Physics2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/FrameSystems.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/physics/ContactListener2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/SafeCall.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace engine {

namespace {

// Degrees to radians: transforms and rigidbodies speak degrees, Box2D radians, so 90 becomes about
// 1.5708.
constexpr float kRad = 3.14159265358979f / 180.0f;
// Differences up to this count as no change, in world units for places and radians for angles.
constexpr float kNear = 1e-5f;

struct BodyRec {
    Ref<Rigidbody2D> rigidbody;
    b2Body* body = nullptr;
    Vector2 velocity;  // before the step: what contacts report
    std::uint64_t settingsVersion = 0;
    float x = 0, y = 0, angle = 0;  // where the world last put the body or found the object
};

// A shape in its body's frame: a box's four corners, or a circle's centre and radius.
struct ShapeKey {
    bool box = true;
    b2Vec2 points[4];
    float radius = 0;
    // A circle fills only points[0], so only that one is compared; a box compares all four
    // corners.
    bool Same(const ShapeKey& o) const {
        if (box != o.box || std::fabs(radius - o.radius) > kNear) return false;
        for (int i = 0; i < (box ? 4 : 1); ++i)
            if (std::fabs(points[i].x - o.points[i].x) > kNear || std::fabs(points[i].y - o.points[i].y) > kNear) return false;
        return true;
    }
};

struct ColliderRec {
    std::uint64_t id = 0;
    Ref<Collider2D> collider;
    Ref<Rigidbody2D> rigidbody;  // the body it moves with, as of the last placing
    // Who hears its contacts, and the component counts of the objects they were read from.
    std::vector<std::pair<Ref<Component>, ContactListener2D*>> listeners;
    // Starts at all ones, a value no real count is expected to match, so the first report collects
    // the listeners.
    std::size_t listenersSeen = ~std::size_t{0};
    // Null until the first placing, and while the shape is refused as too small.
    b2Fixture* fixture = nullptr;
    std::uint64_t bodyId = 0;   // the rigidbody it moves with; 0: its own static body
    b2Body* ownBody = nullptr;  // without a rigidbody
    std::uint64_t shapeVersion = 0;
    ShapeKey key;
    bool placed = false;      // a fixture was made at least once (or refused)
    bool refused = false;     // too small: reported once
    float x = 0, y = 0, angle = 0;  // the own body's place
};

// A pair touching after a step.
struct Touch {
    std::uint64_t ia = 0, ib = 0;  // ia < ib
    Ref<Collider2D> a, b;
    bool trigger = false;
    int count = 0;
    ContactPoint2D points[b2_maxManifoldPoints];  // normals from a towards b
    Vector2 velocityA, velocityB;
    // Orders by the lower id, then the higher: (1, 5) comes before (2, 3). Simulate's comparison
    // of two steps relies on this order.
    bool operator<(const Touch& o) const { return ia != o.ia ? ia < o.ia : ib < o.ib; }
    bool SamePair(const Touch& o) const { return ia == o.ia && ib == o.ib; }
};

struct World {
    std::unique_ptr<b2World> world = std::make_unique<b2World>(b2Vec2(0.0f, -9.81f));
    std::map<std::uint64_t, ColliderRec> colliders;  // by id: the order of creation
    std::map<std::uint64_t, BodyRec> bodies;
    // The last step's pairs. They keep their own references and ids, so an Exit can still be
    // reported after a collider's record has been erased.
    std::vector<Touch> touching;  // in pair order
    std::vector<Touch> scratch;
    std::size_t touchingCount = 0;
    // Shared by colliders and rigidbodies and counted from 1, which leaves 0 free to mean "not in
    // the world".
    std::uint64_t nextId = 1;
    // The transform revision the world last agreed with. Setting it to all ones forces the next
    // Sync to look at every object.
    std::uint64_t syncedRevision = ~std::uint64_t{0};
    std::uint64_t steps = 0;
    double simulateSeconds = 0;
    double box2dSeconds = 0;
    int system = 0;
};

// Null until something needs the world. Queries and removals check it directly, so they never
// create a world just to find it empty.
std::unique_ptr<World>& Slot() {
    static std::unique_ptr<World> w;
    return w;
}
// This and the gravity live outside World, so they can be set before it exists and survive Reset.
bool g_autoSimulation = true;
Vector2 g_gravity{0.0f, -9.81f};

// Creates the world on first use, gives it the kept gravity and registers the fixed-step callback.
// Reset undoes this, after which the next call builds a new one.
World& W() {
    auto& w = Slot();
    if (!w) {
        w = std::make_unique<World>();
        w->world->SetGravity(b2Vec2(g_gravity.x, g_gravity.y));
        w->system = FrameSystems::AddFixedStep([] {
            if (g_autoSimulation) Physics2D::Simulate(Time::fixedDeltaTime());
        });
    }
    return *w;
}

b2BodyType TypeOf(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Kinematic: return b2_kinematicBody;
        case RigidbodyType2D::Static: return b2_staticBody;
        default: return b2_dynamicBody;
    }
}

std::string TypeName(const Collider2D& c) { return dynamic_cast<const BoxCollider2D*>(&c) ? "BoxCollider2D" : "CircleCollider2D"; }

// The frame of a body placed at (x, y) turned by angle (radians).
Transform::Matrix FrameInverse(float x, float y, float angle) {
    Transform::Matrix m;
    // The inverse of a rotation is its transpose, and the translation is the turned position
    // negated, so the body's own position maps to the origin. For a body at (2, 0) turned by a
    // quarter turn, c is 0 and s is 1, giving tx = 0 and ty = 2.
    const float c = std::cos(angle), s = std::sin(angle);
    m.a = c;
    m.b = -s;
    m.c = s;
    m.d = c;
    m.tx = -(c * x + s * y);
    m.ty = -(-s * x + c * y);
    return m;
}

}  // namespace

std::uint64_t Physics2D::AddCollider(Collider2D& collider) {
    World& w = W();
    // Only the record is made here; the fixture follows in the next Sync, once the collider's
    // rigidbody can be looked up.
    const std::uint64_t id = w.nextId++;
    ColliderRec& r = w.colliders[id];
    r.id = id;
    r.collider = Ref<Collider2D>(&collider);
    w.syncedRevision = ~std::uint64_t{0};
    return id;
}

namespace {
void DropFixture(World& w, ColliderRec& r) {
    // The fixture goes before its body, because destroying a body frees its fixtures and would
    // leave this pointer dangling. On a rigidbody only the fixture is removed and the shared body
    // stays.
    if (r.fixture) {
        b2Body* body = r.fixture->GetBody();
        body->DestroyFixture(r.fixture);
        r.fixture = nullptr;
    }
    if (r.ownBody) {
        w.world->DestroyBody(r.ownBody);
        r.ownBody = nullptr;
    }
}
}  // namespace

void Physics2D::RemoveCollider(std::uint64_t id) {
    auto& slot = Slot();
    if (!slot || id == 0) return;
    auto it = slot->colliders.find(id);
    if (it == slot->colliders.end()) return;
    // Pairs already in the touching list are left there: the next Simulate no longer finds them
    // touching and reports their Exit.
    DropFixture(*slot, it->second);
    slot->colliders.erase(it);
}

std::uint64_t Physics2D::AddRigidbody(Rigidbody2D& rb) {
    World& w = W();
    const std::uint64_t id = w.nextId++;
    BodyRec& r = w.bodies[id];
    r.rigidbody = Ref<Rigidbody2D>(&rb);
    b2BodyDef def;
    const Vector3 p = rb.transform().position();
    r.x = p.x;
    r.y = p.y;
    r.angle = rb.transform().rotation() * kRad;
    def.position.Set(r.x, r.y);
    def.angle = r.angle;
    // Only the place and the type are set here. Sync copies the other settings when the
    // rigidbody's version differs from the record's 0.
    def.type = TypeOf(rb.bodyType());
    r.body = w.world->CreateBody(&def);
    // VelocityBefore reads this pointer back. It stays valid because std::map does not move its
    // nodes when others are added or erased.
    r.body->GetUserData().pointer = reinterpret_cast<std::uintptr_t>(&r);
    w.syncedRevision = ~std::uint64_t{0};
    return id;
}

void Physics2D::RemoveRigidbody(std::uint64_t id) {
    auto& slot = Slot();
    if (!slot || id == 0) return;
    auto it = slot->bodies.find(id);
    if (it == slot->bodies.end()) return;
    // Its colliders' fixtures go with the body; they find their body again at the next step.
    for (auto& [cid, c] : slot->colliders)
        if (c.bodyId == id) {
            // Cleared before the body is destroyed, or a later DropFixture would pass Box2D a
            // freed fixture. Clearing placed makes the next Sync build a new one.
            c.fixture = nullptr;
            c.bodyId = 0;
            c.placed = false;
        }
    slot->world->DestroyBody(it->second.body);
    slot->bodies.erase(it);
    slot->syncedRevision = ~std::uint64_t{0};
}

namespace {

bool ShapeOf(const Collider2D& c, const std::string& type, const Vector2 offset, bool isBox, Vector2 size, float radius,
             const Transform::Matrix& toBody, ShapeKey& out, std::string& why) {
    const Transform::Matrix world = c.transform().LocalToWorld();
    // A local point goes to the world first and then into the body's frame. The object's scale is
    // thereby included, while a movement shared by body and collider cancels out.
    const Transform::Matrix m = toBody * world;
    out = ShapeKey{};
    out.box = isBox;
    const Vector3 scale = c.transform().lossyScale();
    const float sx = std::fabs(scale.x), sy = std::fabs(scale.y);
    if (isBox) {
        const float w = size.x * sx, h = size.y * sy;
        // The negated tests refuse NaN as well. A 1 x 0.5 box scaled by 0.01 measures 0.01 x 0.005
        // in the world and is refused for its height.
        if (!(w >= Collider2D::kMinExtent) || !(h >= Collider2D::kMinExtent)) {
            why = type + " on \"" + c.name() + "\": its size in the world (" + std::to_string(w) + " x " + std::to_string(h) +
                  ") is below " + std::to_string(Collider2D::kMinExtent) + "; it takes part in no contact";
            return false;
        }
        // Corners are laid out around the offset before any transform: size (2, 1) at offset (1,
        // 0) spans (0, -0.5) to (2, 0.5).
        const float hx = size.x / 2, hy = size.y / 2;
        const Vector2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        for (int i = 0; i < 4; ++i) {
            const Vector3 p = m.Apply(Vector3{offset.x + corners[i].x, offset.y + corners[i].y, 0.0f});
            out.points[i].Set(p.x, p.y);
        }
    } else {
        // A circle stays a circle under uneven scale and takes the larger axis: radius 0.5 with
        // scale (2, -3) gives 1.5.
        const float r = radius * std::max(sx, sy);
        if (!(2 * r >= Collider2D::kMinExtent)) {
            why = type + " on \"" + c.name() + "\": its diameter in the world (" + std::to_string(2 * r) + ") is below " +
                  std::to_string(Collider2D::kMinExtent) + "; it takes part in no contact";
            return false;
        }
        const Vector3 p = m.Apply(Vector3{offset.x, offset.y, 0.0f});
        out.points[0].Set(p.x, p.y);
        out.radius = r;
    }
    return true;
}

// The collider's shape in the frame of a body at (x, y, angle); false when it is too small in
// the world (why says so).
bool ShapeIn(const Collider2D& c, float x, float y, float angle, ShapeKey& out, std::string& why) {
    return ShapeOf(c, TypeName(c), c.offset(), c.kind() == Collider2D::Kind::Box, c.boxSize(), c.circleRadius(),
                   FrameInverse(x, y, angle), out, why);
}

void MakeFixture(World& w, ColliderRec& r, const Collider2D& c, b2Body* body, float bx, float by, float bangle) {
    ShapeKey key;
    std::string why;
    // Set even when the shape is then refused, so that Sync does not try again at every step while
    // nothing changes.
    r.placed = true;
    if (!ShapeIn(c, bx, by, bangle, key, why)) {
        // Logged on the first refusal only. A later success clears the flag, so shrinking too far
        // again is reported again.
        if (!r.refused) Log::Error(why);
        r.refused = true;
        r.key = key;
        return;
    }
    r.refused = false;
    r.key = key;
    b2FixtureDef def;
    b2PolygonShape polygon;
    b2CircleShape circle;
    if (key.box) {
        // Set builds the convex hull of the points, so a mirroring scale, which reverses the
        // corners' winding, does not matter.
        polygon.Set(key.points, 4);
        def.shape = &polygon;
    } else {
        circle.m_p = key.points[0];
        circle.m_radius = key.radius;
        def.shape = &circle;
    }
    def.density = c.density();
    def.friction = c.friction();
    def.restitution = c.bounciness();
    def.isSensor = c.isTrigger();
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&r);  // map nodes stay put
    // Box2D clones the shape, so the local polygon and circle may go out of scope. With a density
    // above 0 this also recomputes the body's mass.
    r.fixture = body->CreateFixture(&def);
    (void)w;
}

void Sync(World& w) {
    // False when no transform has changed since the last step and nothing asked for a full pass.
    // Then only new settings, handed-over velocities and changed or unplaced colliders need work.
    // Bodies are handled before colliders, because shapes are computed against the places stored
    // in the first loop.
    const bool full = Transform::revision() != w.syncedRevision;
    for (auto& [id, r] : w.bodies) {
        Rigidbody2D* rb = r.rigidbody.Get();
        if (!rb) continue;
        b2Body* body = r.body;
        if (rb->settingsVersion() != r.settingsVersion) {
            r.settingsVersion = rb->settingsVersion();
            body->SetType(TypeOf(rb->bodyType()));
            body->SetGravityScale(rb->gravityScale());
            body->SetFixedRotation(rb->freezeRotation());
            body->SetLinearDamping(rb->drag());
            body->SetAngularDamping(rb->angularDrag());
            // Box2D does not simulate a sleeping body, so without waking it the new settings would
            // show no effect until something else did.
            body->SetAwake(true);
        }
        Vector2 v;
        float spin = 0.0f;
        // Written only when the rigidbody hands over a new value; otherwise the velocity the
        // solver computed stands.
        if (rb->TakeVelocity(v)) {
            body->SetLinearVelocity(b2Vec2(v.x, v.y));
            body->SetAwake(true);
        }
        if (rb->TakeAngularVelocity(spin)) {
            body->SetAngularVelocity(spin * kRad);
            body->SetAwake(true);
        }
        if (full) {
            const Vector3 p = rb->transform().position();
            const float angle = rb->transform().rotation() * kRad;
            // Compared with the place recorded after the last step, so the world's own write-back
            // does not count as a move. A real move teleports the body.
            if (std::fabs(p.x - r.x) > kNear || std::fabs(p.y - r.y) > kNear || std::fabs(angle - r.angle) > kNear) {
                body->SetTransform(b2Vec2(p.x, p.y), angle);
                body->SetAwake(true);
                r.x = p.x;
                r.y = p.y;
                r.angle = angle;
            }
        }
    }
    for (auto& [id, r] : w.colliders) {
        Collider2D* c = r.collider.Get();
        if (!c) continue;
        if (!full && r.placed && c->shapeVersion() == r.shapeVersion) continue;
        // Taken before the stored version is overwritten, because the tests below still need to
        // know.
        const bool changed = c->shapeVersion() != r.shapeVersion;
        r.shapeVersion = c->shapeVersion();
        Ref<Rigidbody2D> rb = c->attachedRigidbody();
        const std::uint64_t bodyId = rb ? rb->id() : 0;
        auto bodyIt = w.bodies.find(bodyId);
        if (bodyId != 0 && bodyIt == w.bodies.end()) continue;
        if (bodyId != 0) {
            // On a rigidbody: rebuilt when it moved to another body or its place on it changed.
            BodyRec& b = bodyIt->second;
            ShapeKey key;
            std::string why;
            // The key is relative to the body, so a collider one unit to its right keeps the
            // centre (1, 0) wherever the body goes, and its fixture is kept. Rebuilding needlessly
            // would destroy Box2D's contacts for it.
            const bool fits = ShapeIn(*c, b.x, b.y, b.angle, key, why);
            if (r.placed && !changed && r.bodyId == bodyId && r.ownBody == nullptr && fits == !r.refused && key.Same(r.key)) continue;
            DropFixture(w, r);
            r.bodyId = bodyId;
            r.rigidbody = b.rigidbody;
            MakeFixture(w, r, *c, b.body, b.x, b.y, b.angle);
            continue;
        }
        // Its own static body, placed where its object is.
        const Vector3 p = c->transform().position();
        const float angle = c->transform().rotation() * kRad;
        if (r.placed && !changed && r.bodyId == 0 && r.ownBody) {
            ShapeKey key;
            std::string why;
            // Measured in the object's own frame, so moving or turning the object leaves the key
            // the same and the static body is merely moved. A change of scale alters the key and
            // leads to the rebuild below.
            const bool fits = ShapeIn(*c, p.x, p.y, angle, key, why);
            if (fits == !r.refused && key.Same(r.key)) {
                if (std::fabs(p.x - r.x) > kNear || std::fabs(p.y - r.y) > kNear || std::fabs(angle - r.angle) > kNear) {
                    r.ownBody->SetTransform(b2Vec2(p.x, p.y), angle);
                    r.x = p.x;
                    r.y = p.y;
                    r.angle = angle;
                }
                continue;
            }
        }
        // Also takes the fixture off a rigidbody the collider has just left.
        DropFixture(w, r);
        r.bodyId = 0;
        r.rigidbody = {};
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position.Set(p.x, p.y);
        def.angle = angle;
        // This body gets no user data, which is how VelocityBefore knows to report zero for it.
        r.ownBody = w.world->CreateBody(&def);
        r.x = p.x;
        r.y = p.y;
        r.angle = angle;
        MakeFixture(w, r, *c, r.ownBody, p.x, p.y, angle);
    }
}

void WriteBack(World& w) {
    for (auto& [id, r] : w.bodies) {
        Rigidbody2D* rb = r.rigidbody.Get();
        // Only awake dynamic bodies move their objects; the transforms of static and kinematic
        // ones are not written here.
        if (!rb || r.body->GetType() != b2_dynamicBody || !r.body->IsAwake()) continue;
        const b2Vec2 p = r.body->GetPosition();
        const float angle = r.body->GetAngle();
        Transform& t = rb->transform();
        // Box2D has no z, so the object keeps its own.
        if (std::fabs(p.x - r.x) > kNear || std::fabs(p.y - r.y) > kNear) t.SetPosition({p.x, p.y, t.position().z});
        if (std::fabs(angle - r.angle) > kNear) t.SetRotation(angle / kRad);
        r.x = p.x;
        r.y = p.y;
        r.angle = angle;
    }
}

// MakeFixture stored this pointer. DropFixture destroys the fixture before its record is erased,
// so a live fixture leads to a live record.
ColliderRec* RecOf(b2Fixture* f) { return reinterpret_cast<ColliderRec*>(f->GetUserData().pointer); }

// A body's velocity as it was before the step (the solver has stopped a landing one since).
Vector2 VelocityBefore(b2Fixture* f) {
    const auto* r = reinterpret_cast<const BodyRec*>(f->GetBody()->GetUserData().pointer);
    return r ? r->velocity : Vector2{};
}

void Gather(World& w, std::vector<Touch>& now) {
    now.clear();
    auto add = [&](b2Fixture* fa, b2Fixture* fb, b2Contact* contact) {
        ColliderRec* ra = RecOf(fa);
        ColliderRec* rb = RecOf(fb);
        if (!ra || !rb) return;
        // The lower id becomes side a, so a pair has the same key at every step. The fixtures are
        // swapped along with the records, because the velocities and the normal's sign below are
        // read through them.
        if (ra->id > rb->id) {
            std::swap(ra, rb);
            std::swap(fa, fb);
        }
        Touch& t = now.emplace_back();
        t.ia = ra->id;
        t.ib = rb->id;
        t.a = ra->collider;
        t.b = rb->collider;
        t.trigger = fa->IsSensor() || fb->IsSensor();
        t.velocityA = VelocityBefore(fa);
        t.velocityB = VelocityBefore(fb);
        // Triggers carry no points: Box2D computes no manifold for sensors, and pairs found by the
        // query below come without a contact.
        if (contact && !t.trigger) {
            const int n = contact->GetManifold()->pointCount;
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            // Box2D's normal points from its fixture A towards its fixture B.
            const float sign = contact->GetFixtureA() == fa ? 1.0f : -1.0f;
            // If the swap made Box2D's fixture B side a, the sign is -1 and a normal of (0, 1) is
            // stored as (0, -1), keeping it pointed from a to b.
            for (int i = 0; i < n && i < b2_maxManifoldPoints; ++i)
                t.points[t.count++] = {{wm.points[i].x, wm.points[i].y}, {wm.normal.x * sign, wm.normal.y * sign}, wm.separations[i]};
        }
    };
    // The list also holds pairs whose bounding boxes merely overlap, hence the touching test.
    for (b2Contact* c = w.world->GetContactList(); c; c = c->GetNext())
        if (c->IsTouching() && c->IsEnabled()) add(c->GetFixtureA(), c->GetFixtureB(), c);
    // Box2D pairs only bodies of which one is dynamic: the triggers of kinematic bodies meet
    // static and kinematic colliders here.
    for (auto& [id, r] : w.colliders) {
        if (!r.fixture || r.bodyId == 0) continue;
        b2Body* body = r.fixture->GetBody();
        if (body->GetType() != b2_kinematicBody) continue;
        struct Query : b2QueryCallback {
            b2Fixture* self = nullptr;
            std::vector<b2Fixture*> found;
            bool ReportFixture(b2Fixture* f) override {
                // Dynamic bodies are left out because the contact list already covers them, and a
                // pair without a sensor is not reported from here.
                if (f->GetBody() != self->GetBody() && f->GetBody()->GetType() != b2_dynamicBody && (f->IsSensor() || self->IsSensor()))
                    found.push_back(f);
                return true;
            }
        } q;
        q.self = r.fixture;
        // Bounding boxes give candidates only; the overlap test below compares the actual shapes.
        // Child index 0 suffices, since polygons and circles have a single child.
        w.world->QueryAABB(&q, r.fixture->GetAABB(0));
        for (b2Fixture* other : q.found) {
            if (!b2TestOverlap(r.fixture->GetShape(), 0, other->GetShape(), 0, body->GetTransform(), other->GetBody()->GetTransform()))
                continue;
            add(r.fixture, other, nullptr);
        }
    }
    // Sorting puts duplicates side by side for unique and gives Simulate the pair order it needs.
    std::sort(now.begin(), now.end());
    // Two kinematic triggers find each other twice.
    now.erase(std::unique(now.begin(), now.end(), [](const Touch& x, const Touch& y) { return x.SamePair(y); }), now.end());
}

// The listeners of a collider: components of its object, and of its rigidbody's object; kept
// in its record while the objects' components stay the same.
void CollectListeners(const Collider2D& c, const Rigidbody2D* rb, std::vector<std::pair<Ref<Component>, ContactListener2D*>>& out) {
    out.clear();
    auto collect = [&out](const SceneObject& o) {
        // The raw listener pointer is kept beside a reference to its component, which callers
        // check before using the pointer.
        for (const Ref<Component>& comp : o.GetAllComponents())
            if (comp && !comp->IsDestroyed())
                if (auto* l = dynamic_cast<ContactListener2D*>(comp.Get())) out.emplace_back(comp, l);
    };
    collect(c.gameObject());
    if (rb && &rb->gameObject() != &c.gameObject()) collect(rb->gameObject());
}

std::size_t ComponentsOf(const Collider2D& c, const Rigidbody2D* rb) {
    // Packs two counts into one number: 3 components on the collider's object and 2 on the
    // rigidbody's give 3 + 2 * 65536 = 131075, while 2 and 3 give 196610.
    std::size_t n = c.gameObject().componentCount();
    if (rb && &rb->gameObject() != &c.gameObject()) n += rb->gameObject().componentCount() << 16;
    return n;
}

enum class Phase { Enter, Stay, Exit };

void Report(World& w, const Touch& t, Phase phase, Collision2D& record) {
    auto side = [&](std::uint64_t hearerId, const Ref<Collider2D>& hearer, std::uint64_t otherId, const Ref<Collider2D>& other,
                    Vector2 vHearer, Vector2 vOther, float sign) {
        Collider2D* h = hearer.Get();
        if (!h || h->IsDestroyed()) return;
        // Looked up by id each time, because a listener called earlier in this step may have
        // removed the record.
        auto hit = w.colliders.find(hearerId);
        ColliderRec* rec = hit == w.colliders.end() ? nullptr : &hit->second;
        std::vector<std::pair<Ref<Component>, ContactListener2D*>> gone;  // a collider out of the world
        auto& listeners = rec ? rec->listeners : gone;
        const Rigidbody2D* rb = rec ? rec->rigidbody.Get() : h->attachedRigidbody().Get();
        const std::size_t seen = ComponentsOf(*h, rb);
        if (!rec || rec->listenersSeen != seen) {
            CollectListeners(*h, rb, listeners);
            if (rec) rec->listenersSeen = seen;
        }
        if (listeners.empty()) return;
        // Listeners may add or remove components: call from a copy of the list.
        const auto calls = listeners;
        if (t.trigger) {
            for (const auto& [comp, l] : calls) {
                // Checked before each call, since a previous handler may have destroyed this
                // component.
                if (!comp || comp->IsDestroyed()) continue;
                SafeCall([&, l = l] {
                    if (phase == Phase::Enter) l->OnTriggerEnter2D(other);
                    else if (phase == Phase::Stay) l->OnTriggerStay2D(other);
                    else l->OnTriggerExit2D(other);
                });
            }
            return;
        }
        // The record is reused, so each side refills its fields before its listeners are called.
        record.collider = other;
        record.otherCollider = hearer;
        // The rigidbody comes from the other collider's record while it is in the world, otherwise
        // from its parents, and is absent once the collider is destroyed.
        auto oit = w.colliders.find(otherId);
        if (oit != w.colliders.end()) record.rigidbody = oit->second.rigidbody;
        else if (Collider2D* o = other.Get(); o && !o->IsDestroyed()) record.rigidbody = o->attachedRigidbody();
        else record.rigidbody = {};
        record.otherRigidbody = Ref<Rigidbody2D>(const_cast<Rigidbody2D*>(rb));
        // A hearer falling at (0, -5) onto something at rest gets (0, 5).
        record.relativeVelocity = vOther - vHearer;
        record.contacts.clear();
        if (phase != Phase::Exit)
            for (int i = 0; i < t.count; ++i) record.contacts.push_back({t.points[i].point, t.points[i].normal * sign, t.points[i].separation});
        for (const auto& [comp, l] : calls) {
            if (!comp || comp->IsDestroyed()) continue;
            SafeCall([&, l = l] {
                if (phase == Phase::Enter) l->OnCollisionEnter2D(record);
                else if (phase == Phase::Stay) l->OnCollisionStay2D(record);
                else l->OnCollisionExit2D(record);
            });
        }
    };
    // Stored normals run from a to b, which is already hearer to incoming for a; b hears them
    // negated.
    side(t.ia, t.a, t.ib, t.b, t.velocityA, t.velocityB, 1.0f);
    side(t.ib, t.b, t.ia, t.a, t.velocityB, t.velocityA, -1.0f);
}

}  // namespace

void Physics2D::Simulate(float step) {
    World& w = W();
    // Refuses zero, negative and NaN steps.
    if (!(step > 0.0f)) return;
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    Sync(w);
    // Saved before the step, because solving a contact changes the velocities that listeners
    // should be told about.
    for (auto& [id, r] : w.bodies) r.velocity = {r.body->GetLinearVelocity().x, r.body->GetLinearVelocity().y};
    const auto stepBegin = Clock::now();
    // The 8 and 3 are Box2D's velocity and position iteration counts.
    w.world->Step(step, 8, 3);
    w.box2dSeconds += std::chrono::duration<double>(Clock::now() - stepBegin).count();
    ++w.steps;
    WriteBack(w);
    // Read after the write-back, so the world's own moves do not cause a full Sync, and before the
    // listeners run, so theirs do.
    w.syncedRevision = Transform::revision();
    // The pairs of this step against those of the step before, both in pair order.
    std::vector<Touch> before;
    before.swap(w.touching);
    std::vector<Touch> now;
    now.swap(w.scratch);
    Gather(w, now);
    w.touchingCount = now.size();
    // Listeners may enable, disable or destroy colliders: the world is not stepped meanwhile.
    static thread_local Collision2D record;
    std::size_t j = 0;
    // Both lists are sorted, so one forward walk matches them. With (1, 2) and (1, 3) before and
    // (1, 3) and (2, 4) now, (1, 3) is a Stay and (2, 4) an Enter; the second walk finds (1, 2)
    // gone and reports its Exit.
    for (const Touch& t : now) {
        while (j < before.size() && before[j] < t) ++j;
        Report(w, t, j < before.size() && before[j].SamePair(t) ? Phase::Stay : Phase::Enter, record);
    }
    std::size_t k = 0;
    for (const Touch& t : before) {
        while (k < now.size() && now[k] < t) ++k;
        if (k < now.size() && now[k].SamePair(t)) continue;
        Report(w, t, Phase::Exit, record);
    }
    // Otherwise the static record would hold references to this step's objects until the next one.
    record = Collision2D{};
    w.touching = std::move(now);
    before.clear();
    w.scratch = std::move(before);  // its storage serves the next step
    w.simulateSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
}

Vector2 Physics2D::gravity() { return g_gravity; }
void Physics2D::SetGravity(Vector2 g) {
    g_gravity = g;
    // An existing world takes the value at once; one created later reads it in W.
    if (auto& w = Slot()) w->world->SetGravity(b2Vec2(g.x, g.y));
}
bool Physics2D::autoSimulation() { return g_autoSimulation; }
void Physics2D::SetAutoSimulation(bool on) { g_autoSimulation = on; }

std::vector<Ref<Collider2D>> Physics2D::OverlapPointAll(Vector2 point) {
    std::vector<Ref<Collider2D>> out;
    auto& slot = Slot();
    if (!slot) return out;
    // Results come in order of creation and include triggers. Colliders without a fixture, such as
    // those added since the last step, are not found.
    for (auto& [id, r] : slot->colliders)
        if (r.fixture && r.fixture->TestPoint(b2Vec2(point.x, point.y))) out.push_back(r.collider);
    return out;
}

bool Physics2D::ColliderContains(std::uint64_t id, Vector2 point) {
    auto& slot = Slot();
    if (!slot) return false;
    auto it = slot->colliders.find(id);
    return it != slot->colliders.end() && it->second.fixture && it->second.fixture->TestPoint(b2Vec2(point.x, point.y));
}

Physics2D::Stats Physics2D::stats() {
    Stats s;
    auto& slot = Slot();
    if (!slot) return s;
    // Counts every Box2D body, including the static ones made for colliders without a rigidbody.
    s.bodies = static_cast<std::size_t>(slot->world->GetBodyCount());
    s.colliders = slot->colliders.size();
    s.touching = slot->touchingCount;
    s.steps = slot->steps;
    s.simulateSeconds = slot->simulateSeconds;
    s.box2dSeconds = slot->box2dSeconds;
    return s;
}

bool Physics2D::BodyState(std::uint64_t id, Vector2& position, Vector2& velocity, float& angularVelocity, float& mass) {
    auto& slot = Slot();
    if (!slot) return false;
    // For an unknown id the outputs are left untouched.
    auto it = slot->bodies.find(id);
    if (it == slot->bodies.end()) return false;
    const b2Body* b = it->second.body;
    position = {b->GetPosition().x, b->GetPosition().y};
    velocity = {b->GetLinearVelocity().x, b->GetLinearVelocity().y};
    angularVelocity = b->GetAngularVelocity() / kRad;
    mass = b->GetMass();
    return true;
}

void Physics2D::ApplyForce(std::uint64_t id, Vector2 force, bool impulse) {
    auto& slot = Slot();
    if (!slot) return;
    auto it = slot->bodies.find(id);
    if (it == slot->bodies.end()) return;
    // An impulse changes the velocity at once, a force acts over the next step: (10, 0) on a mass
    // of 2 adds 5 as an impulse, but 0.1 as a force over a step of 0.02. Both wake the body.
    if (impulse) it->second.body->ApplyLinearImpulseToCenter(b2Vec2(force.x, force.y), true);
    else it->second.body->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
}

void Physics2D::Reset() {
    auto& slot = Slot();
    if (!slot) return;
    // The callback is removed first, because it would otherwise call Simulate and create a new
    // world at the next fixed step.
    FrameSystems::Remove(slot->system);
    slot.reset();
}

}  // namespace engine
