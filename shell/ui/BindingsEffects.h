#pragma once
#include "engine/script/LuaStateFwd.h"

namespace Framework {

// The UI colour effects for scripts: Framework.UIGrayFilter, UIPureColorFilter
// (SetPureColor), UIAddColorFilter (SetAddColor), RenderUtil (AdjustRendererColor,
// UnadjustRendererColor) and Tovik.SpriteColorRecorder (color); the filters and the recorder
// are component kinds (SceneObjectUtil.AddComponent, SceneObject:AddComponent by name), and
// so is RoundCorners (radius), also in object templates.
void BindEffects(engine::script::LuaState& lua);
// Their component kinds (engine/scene/ComponentKinds.h); BindEffects registers them as well.
void RegisterEffectComponentKinds();

}  // namespace Framework
