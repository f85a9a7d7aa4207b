#pragma once
// Script-facing registration of the frame clock: Engine.Time with frameCount,
// realtimeSinceStartup, deltaTime, unscaledDeltaTime, time, unscaledTime (read-only) and
// timeScale, fixedDeltaTime (read/write).
namespace engine::script {
class LuaState;
}

namespace engine {
void BindTime(engine::script::LuaState& lua);
}
