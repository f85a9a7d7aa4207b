#pragma once
#include "engine/script/LuaStateFwd.h"

namespace Framework {

// Framework.UILayerManager, UILayer, UILayerName, ScreenUtil, the pointer triggers
// (ButtonTrigger, ClickTrigger, DragTrigger), Framework.UIStretch and the hit area
// NoDrawingRayCast (a global class); the colour effects (BindEffects); the date-time picker
// (BindPicker); the paged slider (BindPager).
void BindUI(engine::script::LuaState& lua);
// Their component kinds (engine/scene/ComponentKinds.h), and the template factory of
// NoDrawingRayCast (it reads "raycastTarget"); BindUI registers them as well.
void RegisterUIComponentKinds();

}  // namespace Framework
