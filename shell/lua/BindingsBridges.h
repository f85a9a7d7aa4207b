#pragma once
// Script-facing registration of the component bridges:
//   Framework.LifecycleTrigger   Get(transform), AddStartListener(fn [, callObject [, args]]),
//                                RemoveStartListener(fn [, callObject]), AddDestroyListener,
//                                RemoveDestroyListener
//   Framework.Physic2D2Lua       onTriggerEnter2D, onTriggerStay2D, onTriggerExit2D,
//                                onCollisionEnter2D, onCollisionStay2D, onCollisionExit2D
//                                (read/write; a Lua function, or nil)
//   Framework.TransformNode2Lua, Framework.FindBoneByIndex
//                                GetTransformByIndex(index); TransformList (read/write)
//   Framework.Layer              constructible; Default, UI, DefaultMask, UIMask,
//                                SortingLayer_Default, SortingLayer_UI, SortingLayer_SceneMovie
// and their component kinds. Runs after engine::BindPhysics and engine::BindScene.
namespace engine::script {
class LuaState;
}

namespace Framework {
void BindBridges(engine::script::LuaState& lua);
// The component kinds; BindBridges registers them as well.
void RegisterBridgeComponentKinds();
}  // namespace Framework
