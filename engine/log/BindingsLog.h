#pragma once
// Script-facing registration of the log: Engine.Debug.Log / LogWarning / LogError(message).
// The message is any value (through tostring); the Lua stack trace goes with the line.
namespace engine::script {
class LuaState;
}

namespace engine {
void BindLog(engine::script::LuaState& lua);
}
