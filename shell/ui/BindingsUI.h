#pragma once
#include "engine/script/LuaStateFwd.h"

namespace Framework {

// Framework.UILayerManager, UILayer, UILayerName, ScreenUtil and the pointer
// triggers (ButtonTrigger, ClickTrigger, DragTrigger).
void BindUI(engine::script::LuaState& lua);

}  // namespace Framework
