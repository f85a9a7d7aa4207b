// One fixed step of 200 bodies in contact: boxes and balls piled in a walled bin, every one
// pushed a little each step so none sleeps, each with a contact listener (the engine's path to
// Physic2D2Lua). The world times Box2D's own step inside each Simulate, so the figures are
// side by side in one run: the whole step (placing bodies, Box2D, writing places back, reading
// the touching pairs and telling enter, stay and exit to both objects) against Box2D's step
// alone; "wrapper_overhead" is their ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/log/Log.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/ContactListener2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Scene.h"

namespace {

using namespace engine;

class Counter : public Component, public ContactListener2D {
public:
    void OnCollisionEnter2D(const Collision2D&) override { ++heard; }
    void OnCollisionStay2D(const Collision2D&) override { ++heard; }
    void OnCollisionExit2D(const Collision2D&) override { ++heard; }
    std::uint64_t heard = 0;
};

void BM_FixedStep_200BodiesInContact(benchmark::State& state) {
    Log::SetEcho(false);
    Physics2D::Reset();
    Physics2D::SetAutoSimulation(false);
    Scene scene;
    auto wall = [&](const char* name, Vector2 at, Vector2 size) {
        auto o = scene.CreateObject(name);
        o->transform().SetPosition({at.x, at.y, 0.0f});
        o->AddComponent<BoxCollider2D>()->SetSize(size);
    };
    wall("Floor", {0.0f, -0.5f}, {12.0f, 1.0f});
    wall("Left", {-6.5f, 5.0f}, {1.0f, 12.0f});
    wall("Right", {6.5f, 5.0f}, {1.0f, 12.0f});
    std::vector<Ref<Rigidbody2D>> bodies;
    for (int i = 0; i < 200; ++i) {
        auto o = scene.CreateObject("Body" + std::to_string(i));
        o->transform().SetPosition({-5.5f + static_cast<float>(i % 20) * 0.55f, 0.5f + static_cast<float>(i / 20) * 0.55f, 0.0f});
        bodies.push_back(o->AddComponent<Rigidbody2D>());
        if (i % 2) o->AddComponent<BoxCollider2D>()->SetSize({0.5f, 0.5f});
        else o->AddComponent<CircleCollider2D>()->SetRadius(0.25f);
        o->AddComponent<Counter>();
    }
    int n = 0;
    auto push = [&] {
        const float f = (n++ % 2) ? 0.4f : -0.4f;
        for (auto& b : bodies) b->AddForce({f, 0.0f});
    };
    for (int i = 0; i < 240; ++i) {  // settled into a pile
        push();
        Physics2D::Simulate(0.02f);
    }
    const auto before = Physics2D::stats();
    for (auto _ : state) {
        push();
        Physics2D::Simulate(0.02f);
    }
    const auto after = Physics2D::stats();
    const double steps = static_cast<double>(after.steps - before.steps);
    const double whole = (after.simulateSeconds - before.simulateSeconds) / steps;
    const double box2d = (after.box2dSeconds - before.box2dSeconds) / steps;
    state.counters["touching"] = static_cast<double>(after.touching);
    state.counters["step_us"] = whole * 1e6;
    state.counters["box2d_step_us"] = box2d * 1e6;
    state.counters["wrapper_overhead"] = box2d > 0 ? whole / box2d : 0;
    Physics2D::Reset();
}
BENCHMARK(BM_FixedStep_200BodiesInContact)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
