#pragma once
// Script-facing registration of the scene: Engine.Vector3, Engine.SceneObject,
// Engine.Component and Engine.Transform. Scene objects and components cross as weak handles
// (engine/scene/BindingsRef.h).
namespace engine::script {
class LuaState;
}

namespace engine {
void BindScene(engine::script::LuaState& lua);
}
