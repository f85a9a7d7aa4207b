#pragma once
// Script registration of the shader lookup (Framework.TovikShaderUtils) and the skeletal-data
// factory (Tovik.ArmatureFactory).
namespace engine::script {
class LuaState;
}

namespace Framework {

void BindSkeletal(engine::script::LuaState& lua);

}  // namespace Framework
