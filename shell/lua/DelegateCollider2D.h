#pragma once
// The callback of a 2D trigger contact: it takes the other object's collider. The binding
// layer makes one from a Lua function, so scripts assign functions to Physic2D2Lua's fields.
#include "engine/core/Delegate.h"
#include "engine/physics/Collider2D.h"
#include "engine/scene/Ref.h"

namespace Framework {

using DelegateCollider2D = engine::Delegate<void(engine::Ref<engine::Collider2D>)>;

}  // namespace Framework
