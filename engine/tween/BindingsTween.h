#pragma once
// Script-facing registration of the tweens:
//   Engine.Ease (the easing numbers: Engine.Ease.OutQuad …), Engine.LoopType (Restart, Yoyo)
//   Engine.Tween: SetEase, SetDelay, SetLoops(loops[, type]), SetIgnoreTimeScale([ignore]),
//                 SetTarget(sceneObject), OnStart/OnUpdate/OnComplete/OnKill(function),
//                 Kill([complete]), Complete, Pause, Play, IsActive, IsPlaying, IsComplete,
//                 Duration([includeLoops]), Elapsed([includeLoops]), CompletedLoops
//                 (the settings return the tween, so calls chain)
//   Engine.Sequence (an Engine.Tween): Append, Join, Insert(at, tween), AppendCallback(function),
//                 InsertCallback(at, function), AppendInterval(seconds)
//   Engine.Tweens: To(from, to, duration, function(value)), Move / LocalMove / Scale(transform,
//                 Vector3, duration), Sequence(), KillAll([complete]), PlayingCount()
#include "engine/script/LuaState.h"

namespace engine {
void BindTweens(script::LuaState& lua);
}
