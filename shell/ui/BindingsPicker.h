#pragma once
#include "engine/script/LuaStateFwd.h"

namespace Framework {

// Framework.DateTimePicker, Framework.DateTimeUnit, Framework.ItemType and the curves they
// take (Engine.AnimationCurve, unless another module registered it first).
void BindPicker(engine::script::LuaState& lua);
// Their component kinds and the template factories of "DateTimePicker" and "DateTimeUnit";
// BindPicker registers them as well.
void RegisterPickerComponentKinds();

}  // namespace Framework
