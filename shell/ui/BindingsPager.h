#pragma once
#include "engine/script/LuaStateFwd.h"

namespace Framework {

// The paged slider for scripts: Framework.HorizonalSliderComponent (Get, AddPage, GetPage,
// SelectIndex, pageCount, SetSelectIndex with the snap, AddFocusListener/RemoveFocusListener),
// Framework.PageUnit (Get, IsShowing, IsFocusing, Focus, UnFocus, Show, Hide and a pair of
// listener operations per change) and Framework.Tab (Index, IsSelected, SetSelect).
void BindPager(engine::script::LuaState& lua);
// Their component kinds (engine/scene/ComponentKinds.h): a template names the pager
// {"type": "HorizonalSliderComponent"}. BindPager registers them as well.
void RegisterPagerComponentKinds();

}  // namespace Framework
