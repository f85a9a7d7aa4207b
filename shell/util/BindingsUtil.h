#pragma once
// Script-facing registration of the helpers: Framework.TransformUtil, Framework.ColorUtil,
// Framework.BezierUtil, Framework.TweenUtil, Framework.SceneObjectUtil, Framework.InputUtil.
// Needs the engine classes they take and return (Engine.Transform, Engine.Vector3,
// Engine.Tween, the renderers) registered first.
#include "engine/script/LuaStateFwd.h"

namespace Framework {
void BindUtil(engine::script::LuaState& lua);
}
