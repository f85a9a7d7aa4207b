#pragma once
// The callback of a 2D collision: it takes the engine's collision record. The binding layer
// makes one from a Lua function.
#include "engine/core/Delegate.h"
#include "engine/physics/Collision2D.h"

namespace Framework {

using DelegateCollision2D = engine::Delegate<void(const engine::Collision2D&)>;

}  // namespace Framework
