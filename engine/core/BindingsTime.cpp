#include "engine/core/BindingsTime.h"

#include <cstdint>

#include "engine/core/Time.h"
#include "engine/script/Class.h"

namespace engine {

namespace {

struct TimeClass {};

float TimeDelta() { return Time::deltaTime(); }
float TimeUnscaledDelta() { return Time::unscaledDeltaTime(); }
float TimeTime() { return Time::time(); }
float TimeUnscaledTime() { return Time::unscaledTime(); }
double TimeRealtime() { return Time::RealtimeSinceStartup(); }
std::int32_t TimeFrameCount() { return Time::frameCount(); }
float TimeScale() { return Time::timeScale(); }
void SetTimeScale(float s) { Time::SetTimeScale(s); }
float TimeFixedDelta() { return Time::fixedDeltaTime(); }
void SetTimeFixedDelta(float s) { Time::SetFixedDeltaTime(s); }

}  // namespace

void BindTime(engine::script::LuaState& lua) {
    engine::script::Class<TimeClass>(lua, "Engine.Time")
        .StaticProperty("deltaTime", &TimeDelta)
        .StaticProperty("unscaledDeltaTime", &TimeUnscaledDelta)
        .StaticProperty("time", &TimeTime)
        .StaticProperty("unscaledTime", &TimeUnscaledTime)
        .StaticProperty("realtimeSinceStartup", &TimeRealtime)
        .StaticProperty("frameCount", &TimeFrameCount)
        .StaticProperty("timeScale", &TimeScale, &SetTimeScale)
        .StaticProperty("fixedDeltaTime", &TimeFixedDelta, &SetTimeFixedDelta);
}

}  // namespace engine
