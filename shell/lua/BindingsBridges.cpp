/*
 * Exposes the bridge components and the layer constants to Lua scripts. BindBridges is the entry
 * point: it first registers the component kinds by name with the engine, then describes each class
 * to the given Lua state. The small functions in the unnamed namespace adapt members that are not
 * bound directly. Nothing is stored here; the results live in the engine's kind registry and in
 * the Lua state.
 */
#include "shell/lua/BindingsBridges.h"

#include <optional>
#include <vector>

#include "engine/core/Value.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/Transform.h"
#include "engine/script/Class.h"
#include "engine/script/LuaDelegate.h"
#include "shell/lua/FindBoneByIndex.h"
#include "shell/lua/LifecycleTrigger.h"
#include "shell/lua/Layer.h"
#include "shell/lua/Physic2D2Lua.h"
#include "shell/lua/TransformNode2Lua.h"

namespace Framework {

namespace {

using engine::script::Class;
using engine::script::Defaults;
using LT = LifecycleTrigger;
using Args = LT::Args;
using Nodes = std::vector<engine::Ref<engine::Transform>>;

// Returns by value, so the caller gets its own list; changing that list leaves the component's
// nodes alone until it is assigned back through SetListOf.
Nodes ListOf(TransformNode2Lua& t) { return t.transformList(); }
// Pending paths are emptied before the new nodes are stored, so none set earlier remain beside an
// explicitly assigned list.
void SetListOf(TransformNode2Lua& t, Nodes nodes) {
    t.SetPendingPaths({});
    t.TransformList = std::move(nodes);
}

std::int32_t LayerDefault() { return Layer::Default; }
std::int32_t LayerUI() { return Layer::UI; }
std::int32_t LayerDefaultMask() { return Layer::DefaultMask; }
std::int32_t LayerUIMask() { return Layer::UIMask; }

}  // namespace

// Each string matches the class name bound in BindBridges; keep the two in step when renaming.
void RegisterBridgeComponentKinds() {
    engine::ComponentKinds::Register<LifecycleTrigger>("Framework.LifecycleTrigger");
    engine::ComponentKinds::Register<Physic2D2Lua>("Framework.Physic2D2Lua");
    engine::ComponentKinds::Register<TransformNode2Lua>("Framework.TransformNode2Lua");
    engine::ComponentKinds::Register<FindBoneByIndex>("Framework.FindBoneByIndex");
}

void BindBridges(engine::script::LuaState& lua) {
    RegisterBridgeComponentKinds();
    // Defaults fills the trailing parameters: AddStartListener called with just a function gets an
    // empty table reference and empty Args, while the Remove forms default only the table.
    Class<LT>(lua, "Framework.LifecycleTrigger")
        .Base<engine::Component>()
        .StaticMethod<&LT::Get>("Get")
        .Method<&LT::AddStartListener>("AddStartListener", Defaults(LT::LuaTableRef(), Args()))
        .Method<&LT::RemoveStartListener>("RemoveStartListener", Defaults(LT::LuaTableRef()))
        .Method<&LT::AddDestroyListener>("AddDestroyListener", Defaults(LT::LuaTableRef(), Args()))
        .Method<&LT::RemoveDestroyListener>("RemoveDestroyListener", Defaults(LT::LuaTableRef()));
    Class<Physic2D2Lua>(lua, "Framework.Physic2D2Lua")
        .Base<engine::Component>()
        .Property<&Physic2D2Lua::onTriggerEnter2D>("onTriggerEnter2D")
        .Property<&Physic2D2Lua::onTriggerStay2D>("onTriggerStay2D")
        .Property<&Physic2D2Lua::onTriggerExit2D>("onTriggerExit2D")
        .Property<&Physic2D2Lua::onCollisionEnter2D>("onCollisionEnter2D")
        .Property<&Physic2D2Lua::onCollisionStay2D>("onCollisionStay2D")
        .Property<&Physic2D2Lua::onCollisionExit2D>("onCollisionExit2D");
    // TransformList goes through ListOf and SetListOf because binding the field itself would skip
    // clearing the pending paths on assignment.
    Class<TransformNode2Lua>(lua, "Framework.TransformNode2Lua")
        .Base<engine::Component>()
        .Method<&TransformNode2Lua::GetTransformByIndex>("GetTransformByIndex")
        .Property<&ListOf, &SetListOf>("TransformList");
    // Adds no members of its own; scripts reach GetTransformByIndex and TransformList through the
    // base.
    Class<FindBoneByIndex>(lua, "Framework.FindBoneByIndex").Base<TransformNode2Lua>();
    // The four integer values are bound through getters with no setter, so scripts can only read
    // them.
    Class<Layer>(lua, "Framework.Layer")
        .Ctor<>()
        .StaticProperty<&LayerDefault>("Default")
        .StaticProperty<&LayerUI>("UI")
        .StaticProperty<&LayerDefaultMask>("DefaultMask")
        .StaticProperty<&LayerUIMask>("UIMask")
        .StaticProperty<&Layer::SortingLayer_Default>("SortingLayer_Default")
        .StaticProperty<&Layer::SortingLayer_UI>("SortingLayer_UI")
        .StaticProperty<&Layer::SortingLayer_SceneMovie>("SortingLayer_SceneMovie");
}

}  // namespace Framework
