#pragma once
// Script registration of the resource handles, the resource manager, the garbage-pass entry,
// the catalogue installer and the storage and load-type enumerations.
#include "engine/script/LuaStateFwd.h"

namespace Framework {

void BindResources(engine::script::LuaState& lua);

}  // namespace Framework
