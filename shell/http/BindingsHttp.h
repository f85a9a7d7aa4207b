#pragma once
// Script-facing registration of the HTTP client: Framework.HttpManager, the request kinds, the
// response kinds and Framework.RemoteFileLoader.
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindHttp(engine::script::LuaState& lua);
}
