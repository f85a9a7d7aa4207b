#pragma once
// Registers the binding layer's own engine class: Engine.Application.Quit(exitCode).
// The other engine classes are registered beside what they bind, one call each:
//   engine::BindLog (Engine.Debug), engine::BindTime (Engine.Time),
//   engine::BindSettings (Engine.Settings), engine::BindScene (Engine.Vector3,
//   Engine.SceneObject, Engine.Component, Engine.Transform).
namespace engine::script {

class LuaState;

void BindApplication(LuaState& state);

}  // namespace engine::script
