/*
 * Publishes the engine clock to Lua as static properties of Engine.Time, each backed by a small
 * free function that forwards to Time.
 */
#include "engine/core/BindingsTime.h"

#include <cstdint>

#include "engine/core/Time.h"
#include "engine/script/Class.h"

namespace engine {

namespace {

// An empty tag: the binding needs a C++ type to hang the properties on, and no instance data is
// involved.
struct TimeClass {};

float TimeDelta() { return Time::deltaTime(); }
float TimeUnscaledDelta() { return Time::unscaledDeltaTime(); }
float TimeTime() { return Time::time(); }
float TimeUnscaledTime() { return Time::unscaledTime(); }
// A double, unlike the times above: past 131072 s (about 36 hours) a float can only step by 1/64
// s.
double TimeRealtime() { return Time::RealtimeSinceStartup(); }
std::int32_t TimeFrameCount() { return Time::frameCount(); }
float TimeScale() { return Time::timeScale(); }
void SetTimeScale(float s) { Time::SetTimeScale(s); }
float TimeFixedDelta() { return Time::fixedDeltaTime(); }
void SetTimeFixedDelta(float s) { Time::SetFixedDeltaTime(s); }

}  // namespace

void BindTime(engine::script::LuaState& lua) {
    // A property given one function can only be read; one given a getter and a setter can also be
    // assigned.
    engine::script::Class<TimeClass>(lua, "Engine.Time")
        .StaticProperty<&TimeDelta>("deltaTime")
        .StaticProperty<&TimeUnscaledDelta>("unscaledDeltaTime")
        .StaticProperty<&TimeTime>("time")
        .StaticProperty<&TimeUnscaledTime>("unscaledTime")
        .StaticProperty<&TimeRealtime>("realtimeSinceStartup")
        .StaticProperty<&TimeFrameCount>("frameCount")
        .StaticProperty<&TimeScale, &SetTimeScale>("timeScale")
        .StaticProperty<&TimeFixedDelta, &SetTimeFixedDelta>("fixedDeltaTime");
}

}  // namespace engine
