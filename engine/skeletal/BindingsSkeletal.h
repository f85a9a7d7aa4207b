#pragma once
// Script-facing registration of the skeletal runtime's armatures:
//   Engine.Skeletal.EventDispatcher  AddEventListener(type, fn [, callObject]),
//                                    RemoveEventListener(type, fn [, callObject]), HasEventListener(type)
//   Engine.Skeletal.EventObject      type, animationName, armature; START, LOOP_COMPLETE, COMPLETE
//   Engine.Skeletal.Armature         Play(name [, playTimes]), FadeIn(name [, fadeInTime [, playTimes]]),
//                                    GotoAndStopByTime(name, time), Stop(); isPlaying, isCompleted,
//                                    lastAnimationName, currentTime, currentPlayTimes, animationNames,
//                                    armatureName, boneNames; timeScale, flipX, flipY (read/write)
// and the component kind "Armature" (go:GetComponent("Armature"), engine/scene/ComponentKinds.h). A listener is called as
// fn([callObject,] type, eventObject). Runs after engine::ui::BindUI.
namespace engine::script {
class LuaState;
}

namespace engine::skeletal {
void BindSkeletal(engine::script::LuaState& lua);
// The armature's component kind; BindSkeletal registers it as well.
void RegisterSkeletalComponentKinds();
}
