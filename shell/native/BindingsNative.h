#pragma once
// Script-facing registration of the host bridge: Tovik.NativeManager (messages, listeners and
// the host calls, and instance), Tovik.NativeMessageType, Tovik.TakePhotoType, Core.ShareScene
// and Core.ShareType.
#include "engine/script/LuaStateFwd.h"

namespace Tovik {
void BindNative(engine::script::LuaState& lua);
}
