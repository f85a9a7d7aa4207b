#pragma once
// Registers the engine classes the scripts use, under "Engine.":
//   Engine.Application.Quit(exitCode)
//   Engine.Debug.Log / LogWarning / LogError(message)  (the Lua stack trace goes with the line)
//   Engine.Time: frameCount, realtimeSinceStartup, deltaTime, unscaledDeltaTime, time,
//                unscaledTime, fixedDeltaTime, timeScale (read/write)
//   Engine.Settings: GetInt/SetInt, GetFloat/SetFloat, GetString/SetString, HasKey,
//                    DeleteKey, DeleteAll, Save
//   Engine.Vector3, Engine.SceneObject, Engine.Component, Engine.Transform
#include "engine/script/LuaState.h"

namespace engine::script {

void RegisterEngineClasses(LuaState& state);

}  // namespace engine::script
