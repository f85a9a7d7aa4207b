// 2D contacts on the fixed steps of the simulated clock: enter, stay and exit once each per
// step, to both objects, with the right other collider; collisions with their contact points
// and normals; kinematic triggers moved by hand meeting static ones; colliders that go away
// mid-contact; dynamic bodies writing their place back; and sizes the physics engine cannot
// take refused with a clear error.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/physics/ContactListener2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {
namespace {

// Records every contact its object hears: "<physics step> <kind> <other object>".
class Recorder : public Component, public ContactListener2D {
public:
    // Trigger callbacks leave only an event; collision callbacks also keep the whole Collision2D,
    // so that tests can look at points and normals after the frames have run.
    void OnTriggerEnter2D(const Ref<Collider2D>& o) override { Add("triggerEnter", o); }
    void OnTriggerStay2D(const Ref<Collider2D>& o) override { Add("triggerStay", o); }
    void OnTriggerExit2D(const Ref<Collider2D>& o) override { Add("triggerExit", o); }
    void OnCollisionEnter2D(const Collision2D& c) override { AddCollision("collisionEnter", c); }
    void OnCollisionStay2D(const Collision2D& c) override { AddCollision("collisionStay", c); }
    void OnCollisionExit2D(const Collision2D& c) override { AddCollision("collisionExit", c); }

    struct Event {
        std::uint64_t step;
        std::string kind;
        std::string other;
    };
    std::vector<Event> events;
    // Filled by the collision callbacks only, so an index here matches the one in events only
    // while the object has heard no triggers.
    std::vector<Collision2D> collisions;

    // Adds up comparisons, each worth 0 or 1; a kind that was never heard gives 0.
    int Count(const std::string& kind) const {
        int n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }

private:
    // The step is read from the physics counter while the callback runs, which lets tests compare
    // the timing of two recorders. A null collider is written as "(gone)" instead of being
    // dereferenced.
    void Add(const std::string& kind, const Ref<Collider2D>& other) {
        events.push_back({Physics2D::stats().steps, kind, other ? other->name() : "(gone)"});
    }
    void AddCollision(const std::string& kind, const Collision2D& c) {
        Add(kind, c.collider);
        collisions.push_back(c);
    }
};

class ContactTest : public ::testing::Test {
protected:
    // The clock step and the target frame rate are both set to 50 a second, so that frames and
    // fixed steps keep pace and the tests can turn frame counts into simulated time.
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 50.0);  // one fixed step (0.02 s) a frame
        Physics2D::Reset();
        Physics2D::SetGravity({0.0f, -9.81f});
        player = std::make_unique<Player>(scene);
        player->SetTargetFrameRate(50);
    }
    // The player is built on the scene and so goes first; the scene is emptied before the physics
    // and the clock are reset, so nothing is left over for the next test.
    void TearDown() override {
        player.reset();
        scene.Clear();
        Physics2D::Reset();
        Time::Reset();
    }
    Ref<SceneObject> Make(const std::string& name, Vector2 at) {
        auto o = scene.CreateObject(name);
        o->transform().SetPosition({at.x, at.y, 0.0f});
        return o;
    }
    Scene scene;
    std::unique_ptr<Player> player;
};

TEST_F(ContactTest, ATriggerCrossedEntersStaysEachStepAndExitsOnceOnBothSides) {
    // A 1 x 1 box moving right at 10 units a second through a 1 x 1 trigger 3 units away.
    auto mover = Make("Mover", {-3.0f, 0.0f});
    auto rb = mover->AddComponent<Rigidbody2D>();
    // Without gravity the box keeps to y = 0 at a constant 10 units a second, which makes the
    // number of touching steps predictable.
    rb->SetGravityScale(0.0f);
    rb->SetVelocity({10.0f, 0.0f});
    mover->AddComponent<BoxCollider2D>();
    auto moverEars = mover->AddComponent<Recorder>();
    auto zone = Make("Zone", {0.0f, 0.0f});
    zone->AddComponent<BoxCollider2D>()->SetIsTrigger(true);
    auto zoneEars = zone->AddComponent<Recorder>();

    player->RunFrames(60);  // 1.2 s: far past the zone
    const std::uint64_t steps = Physics2D::stats().steps;
    // Leaves room for up to three of the 60 frames to pass without a physics step; the checks
    // below use the counted steps, not the frames.
    EXPECT_GE(steps, 57u);
    // These two must be fatal: they ensure that the list is not empty before front() and back()
    // are read.
    ASSERT_EQ(zoneEars->Count("triggerEnter"), 1);
    ASSERT_EQ(zoneEars->Count("triggerExit"), 1);
    EXPECT_EQ(zoneEars->Count("collisionEnter"), 0) << "a trigger is no collision";
    // Every step from the enter to the exit has exactly one event; the stays fill the gap.
    const auto& ev = zoneEars->events;
    EXPECT_EQ(ev.front().kind, "triggerEnter");
    EXPECT_EQ(ev.back().kind, "triggerExit");
    for (std::size_t i = 1; i < ev.size(); ++i) EXPECT_EQ(ev[i].step, ev[i - 1].step + 1) << "one event a step";
    // All events but the one enter and the one exit must be stays, so 11 events would mean 9
    // stays.
    EXPECT_EQ(zoneEars->Count("triggerStay"), static_cast<int>(ev.size()) - 2);
    // Touching while the boxes overlap: from x = -1 to x = 1, 2 units at 0.2 a step.
    EXPECT_NEAR(static_cast<double>(ev.size()), 11.0, 1.0);
    for (const auto& e : ev) EXPECT_EQ(e.other, "Mover");
    for (const auto& e : moverEars->events) EXPECT_EQ(e.other, "Zone");
    // Fatal, because the loop below uses the zone's indexes on the mover's list.
    ASSERT_EQ(moverEars->events.size(), ev.size()) << "both sides hear the same steps";
    for (std::size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(moverEars->events[i].step, ev[i].step);
        EXPECT_EQ(moverEars->events[i].kind, ev[i].kind);
    }
    // The dynamic body wrote its place back to its object: 1.2 s at 10 a second from -3.
    EXPECT_NEAR(mover->transform().position().x, -3.0f + 10.0f * 0.02f * static_cast<float>(steps), 0.05f);
}

TEST_F(ContactTest, ABallLandingOnTheGroundCollidesWithPointsAndNormals) {
    auto ground = Make("Ground", {0.0f, -1.0f});
    ground->AddComponent<BoxCollider2D>()->SetSize({10.0f, 1.0f});  // its top at y = -0.5
    auto groundEars = ground->AddComponent<Recorder>();
    auto ball = Make("Ball", {0.0f, 0.0f});
    ball->AddComponent<Rigidbody2D>();
    // The ball's lowest point starts at y = -0.25, a quarter unit above the ground, so it lands
    // after about 0.23 s and has most of the second left to rest.
    ball->AddComponent<CircleCollider2D>()->SetRadius(0.25f);
    auto ballEars = ball->AddComponent<Recorder>();

    player->RunFrames(50);  // 1 s: fallen and resting
    ASSERT_EQ(ballEars->Count("collisionEnter"), 1);
    EXPECT_GT(ballEars->Count("collisionStay"), 5);
    EXPECT_EQ(ballEars->Count("collisionExit"), 0);
    EXPECT_EQ(ballEars->Count("triggerEnter"), 0);
    // A reference into the recorder's vector, which may move its elements when it grows: read it
    // before more frames are run.
    const Collision2D& landed = ballEars->collisions.front();
    // Seen from the listener, collider is the other object's and otherCollider is its own. The
    // ground's recorder below therefore names the ball and gets the opposite normal.
    EXPECT_EQ(landed.collider->name(), "Ground");
    EXPECT_EQ(landed.otherCollider->name(), "Ball");
    EXPECT_FALSE(landed.rigidbody) << "the ground has no rigidbody";
    EXPECT_TRUE(landed.otherRigidbody);
    EXPECT_EQ(landed.gameObject()->name(), "Ground");
    // Fatal, because contacts[0] is read next.
    ASSERT_GE(landed.contactCount(), 1);
    EXPECT_NEAR(landed.contacts[0].point.y, -0.5f, 0.05f);
    EXPECT_NEAR(landed.contacts[0].normal.x, 0.0f, 1e-3f);
    EXPECT_NEAR(landed.contacts[0].normal.y, -1.0f, 1e-3f) << "from the ball towards the ground";
    // Falling a quarter unit gives about sqrt(2 * 9.81 * 0.25) = 2.2 units a second, well above
    // the bound. The sign is positive because the ground's motion is taken relative to the ball.
    EXPECT_GT(landed.relativeVelocity.y, 1.0f) << "the ground comes up at the falling ball";
    const Collision2D& felt = groundEars->collisions.front();
    EXPECT_EQ(felt.collider->name(), "Ball");
    EXPECT_NEAR(felt.contacts[0].normal.y, 1.0f, 1e-3f) << "from the ground towards the ball";
    // The ground's top at -0.5 plus the radius of 0.25 puts the resting centre at -0.25.
    EXPECT_NEAR(ball->transform().position().y, -0.25f, 0.03f) << "resting on the ground";

    // Thrown up: the contact ends, once.
    ball->GetComponent<Rigidbody2D>()->SetVelocity({0.0f, 6.0f});
    // After 0.2 s the ball has risen about 1.2 - 0.2 = 1 unit and is still in the air, so no
    // second landing can blur the counts.
    player->RunFrames(10);
    EXPECT_EQ(ballEars->Count("collisionExit"), 1);
    EXPECT_EQ(groundEars->Count("collisionExit"), 1);
    EXPECT_TRUE(ballEars->collisions.back().contacts.empty()) << "an exit has no points";
}

TEST_F(ContactTest, AKinematicTriggerDraggedByHandMeetsAStaticSlot) {
    // A letter dragged onto its slot: neither body is dynamic.
    auto slot = Make("Slot", {2.0f, 0.0f});
    slot->AddComponent<BoxCollider2D>()->SetIsTrigger(true);
    auto slotEars = slot->AddComponent<Recorder>();
    auto letter = Make("Letter", {0.0f, 0.0f});
    letter->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
    letter->AddComponent<CircleCollider2D>();
    auto letterEars = letter->AddComponent<Recorder>();
    // The letter's circle reaches x = 0.5 and the slot begins at x = 1.5, so these frames must
    // stay silent.
    player->RunFrames(3);
    EXPECT_TRUE(slotEars->events.empty());
    letter->transform().SetPosition({1.8f, 0.1f, 0.0f});
    // Taken after the move but before the next frame, so the first step that can see the new place
    // is moved + 1.
    const std::uint64_t moved = Physics2D::stats().steps;
    player->RunFrames(3);
    ASSERT_EQ(slotEars->Count("triggerEnter"), 1);
    EXPECT_EQ(slotEars->events.front().step, moved + 1) << "entered at the first step after the move";
    // The first step after the move is the enter and each later one a stay: three steps give two
    // stays.
    EXPECT_EQ(slotEars->Count("triggerStay"), static_cast<int>(Physics2D::stats().steps - moved) - 1);
    EXPECT_EQ(letterEars->Count("triggerEnter"), 1);
    EXPECT_EQ(slotEars->events.front().other, "Letter");
    EXPECT_NEAR(letter->transform().position().x, 1.8f, 1e-4f) << "a kinematic body stays where it is put";
    // The letter's left edge is now at 4.5, clear of the slot's right edge at 2.5.
    letter->transform().SetPosition({5.0f, 0.0f, 0.0f});
    player->RunFrames(2);
    EXPECT_EQ(slotEars->Count("triggerExit"), 1);
    EXPECT_EQ(letterEars->Count("triggerExit"), 1);
    // Two static colliders never meet (neither has a rigidbody).
    auto other = Make("Other", {5.0f, 0.0f});
    other->AddComponent<BoxCollider2D>()->SetIsTrigger(true);
    // The letter still lies at (5, 0), kinematic and no trigger, so the empty list also shows that
    // such a body resting on a solid static box is not reported.
    auto rock = Make("Rock", {5.0f, 0.0f});
    rock->AddComponent<BoxCollider2D>();
    auto rockEars = rock->AddComponent<Recorder>();
    player->RunFrames(2);
    EXPECT_TRUE(rockEars->events.empty());
}

TEST_F(ContactTest, ACollidersLeavingMidContactEndsItOnce) {
    auto zone = Make("Zone", {0.0f, 0.0f});
    zone->AddComponent<BoxCollider2D>()->SetIsTrigger(true);
    auto zoneEars = zone->AddComponent<Recorder>();
    auto a = Make("A", {0.2f, 0.0f});
    auto rbA = a->AddComponent<Rigidbody2D>();
    rbA->SetGravityScale(0.0f);
    auto colA = a->AddComponent<CircleCollider2D>();
    auto b = Make("B", {-0.2f, 0.0f});
    b->AddComponent<Rigidbody2D>()->SetGravityScale(0.0f);
    // B is a trigger like the zone, so the two enters expected below cover both a solid collider
    // and another trigger meeting it.
    b->AddComponent<CircleCollider2D>()->SetIsTrigger(true);
    player->RunFrames(2);
    EXPECT_EQ(zoneEars->Count("triggerEnter"), 2);
    // The contacts end in two different ways, by switching off a collider whose object lives on
    // and by destroying the whole object. Each must give the zone exactly one exit.
    colA->SetEnabled(false);  // A leaves the world
    Scene::Destroy(b);        // B goes at the end of the frame
    player->RunFrames(3);
    EXPECT_EQ(zoneEars->Count("triggerExit"), 2);
    const int events = static_cast<int>(zoneEars->events.size());
    player->RunFrames(3);
    EXPECT_EQ(static_cast<int>(zoneEars->events.size()), events) << "nothing more after the exits";
    // A has not been moved away, so switching the collider on is enough for a third enter; B is
    // gone and adds none.
    colA->SetEnabled(true);  // back in the world: a new contact
    player->RunFrames(2);
    EXPECT_EQ(zoneEars->Count("triggerEnter"), 3);
}

TEST_F(ContactTest, SizesThePhysicsEngineCannotTakeAreRefusedClearly) {
    auto o = Make("Crate", {0.0f, 0.0f});
    auto box = o->AddComponent<BoxCollider2D>();
    auto circle = Make("Ball", {0.0f, 0.0f})->AddComponent<CircleCollider2D>();
    // The lambdas hold box and circle by reference, so every case works on the same two colliders
    // and a size wrongly taken by one would show in the checks after the loop.
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* message;
    };
    const Case cases[] = {
        {"zero width", [&] { box->SetSize({0.0f, 1.0f}); }, "BoxCollider2D on \"Crate\": the size (0, 1) must be above 0 on both axes"},
        {"negative height", [&] { box->SetSize({1.0f, -2.0f}); }, "BoxCollider2D on \"Crate\": the size (1, -2) must be above 0 on both axes"},
        {"not a number", [&] { box->SetSize({std::nanf(""), 1.0f}); }, "must be above 0 on both axes"},
        {"zero radius", [&] { circle->SetRadius(0.0f); }, "CircleCollider2D on \"Ball\": the radius 0 must be above 0"},
        {"negative radius", [&] { circle->SetRadius(-0.5f); }, "CircleCollider2D on \"Ball\": the radius -0.5 must be above 0"},
    };
    for (const Case& c : cases) {
        try {
            c.set();
            // Reached only if the setter did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.what << " accepted";
        } catch (const ArgumentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // 1 and 0.5 are what the colliders had before the loop, as no setter had succeeded on them.
    EXPECT_FLOAT_EQ(box->size().x, 1.0f) << "a refused size leaves the collider as it was";
    EXPECT_FLOAT_EQ(circle->radius(), 0.5f);

    // A scale of zero flattens the shape in the world: reported once, no contact, no crash.
    o->AddComponent<Recorder>();
    auto faller = Make("Faller", {0.0f, 0.0f});
    faller->AddComponent<Rigidbody2D>();
    faller->AddComponent<BoxCollider2D>();
    // The collider's own size stays valid at 1 x 1; only its width in the world becomes 1 * 0 = 0.
    // The setter's check cannot see this, so it comes up when the frames run.
    o->transform().SetLocalScale({0.0f, 1.0f, 1.0f});
    // Created before the frames, so that it catches the report wherever in the five frames it is
    // made.
    LogCapture log;
    player->RunFrames(5);
    int reports = 0;
    // Adds 1 for each line that is both an error and about this box. A report repeated every frame
    // would give more than 1.
    for (const auto& line : log.Lines()) reports += line.type == LogType::Error && line.text.find("BoxCollider2D on \"Crate\": its size in the world") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(o->GetComponent<Recorder>()->events.empty());
    // Scaled back: it takes part again.
    o->transform().SetLocalScale({1.0f, 1.0f, 1.0f});
    // Puts the faller, which has been dropping since it was made, back over the crate: two 1 x 1
    // boxes 0.3 apart overlap by 0.7.
    faller->transform().SetPosition({0.0f, 0.3f, 0.0f});
    player->RunFrames(2);
    EXPECT_FALSE(o->GetComponent<Recorder>()->events.empty());

    // A template with a flat box or a negative radius builds the object without that
    // collider, and says why.
    Physics2D::RegisterTemplateComponents();
    // Two components with bad sizes come before a valid one, so the test also shows that a refused
    // collider does not stop those listed after it.
    auto tpl = ObjectTemplate::Parse(R"({"root": {"name": "Flat", "components": [{"type": "BoxCollider2D", "size": [2, 0]},
        {"type": "CircleCollider2D", "radius": -1}, {"type": "Rigidbody2D", "bodyType": "Kinematic"}]}})", "Flat.prefab");
    // Drops the lines of the part above, so that the searches below can only match what building
    // the template reports.
    log.Clear();
    auto flat = tpl->Instantiate();
    ASSERT_TRUE(flat);
    // Asked for by the base type, so that neither the box nor the circle may have been added.
    EXPECT_FALSE(flat->GetComponent<Collider2D>());
    EXPECT_TRUE(flat->GetComponent<Rigidbody2D>()->isKinematic());
    EXPECT_TRUE(log.ContainsText("BoxCollider2D on \"Flat\": the size (2, 0) must be above 0 on both axes"));
    EXPECT_TRUE(log.ContainsText("CircleCollider2D on \"Flat\": the radius -1 must be above 0"));
}

TEST(PhysicsModuleTest, OnlyThePhysicsModuleIncludesBox2D) {
    namespace fs = std::filesystem;
    const fs::path root = QB_SOURCE_DIR;
    std::vector<std::string> offenders;
    for (const char* dir : {"engine", "shell", "app", "tests", "bench", "fuzz"}) {
        // The iterator throws when a folder does not exist, so each name in the list must be
        // present under the source root.
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            const std::string rel = fs::relative(entry.path(), root).string();
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                // rfind with position 0 is a prefix test, so only lines that begin with #include
                // count. This file names box2d/ in the middle of a line and therefore does not
                // report itself.
                if (line.rfind("#include", 0) != 0 || line.find("box2d/") == std::string::npos) continue;
                // Being in the physics folder is not enough: a header there would pass Box2D on to
                // whatever includes it, so only .cpp files may. A file is listed once for each
                // such line.
                if (rel.rfind("engine/physics/", 0) != 0 || ext != ".cpp") offenders.push_back(rel);
            }
        }
    }
    EXPECT_TRUE(offenders.empty()) << "Box2D included outside engine/physics/*.cpp: " << ::testing::PrintToString(offenders);
}

}  // namespace
}  // namespace engine
