/*
 * Registers the scene types with the script state under their Engine names. Most entries bind a
 * member directly. Where a reference would otherwise be handed out, a small free function stands
 * between, returning a weak handle or a string by value.
 */
#include "engine/scene/BindingsScene.h"

#include <string>

#include "engine/scene/BindingsRef.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Vector3.h"
#include "engine/script/Class.h"

namespace engine {

namespace {

// The reference becomes a Ref, so a script holds a weak handle and not a bare pointer to something
// the scene owns.
Ref<Transform> TransformOf(SceneObject& o) { return Ref<Transform>(&o.transform()); }
Ref<SceneObject> ObjectOf(Component& c) { return Ref<SceneObject>(&c.gameObject()); }
std::string NameOf(const SceneObject& o) { return o.name(); }
void SetNameOf(SceneObject& o, const std::string& n) { o.SetName(n); }
std::string TagOf(const SceneObject& o) { return o.tag(); }
void SetTagOf(SceneObject& o, const std::string& t) { o.SetTag(t); }

}  // namespace

void BindScene(engine::script::LuaState& lua) {
    using engine::script::Class;
    Class<Vector3>(lua, "Engine.Vector3")
        .Ctor<>()
        .Ctor<float, float>()
        .Ctor<float, float, float>()
        .Property<&Vector3::x>("x")
        .Property<&Vector3::y>("y")
        .Property<&Vector3::z>("z");

    // Scripts can read both active flags but not assign them; SetActive is the entry offered for
    // changing the state.
    Class<SceneObject>(lua, "Engine.SceneObject")
        .Property<&NameOf, &SetNameOf>("name")
        .Property<&TagOf, &SetTagOf>("tag")
        .Property<&SceneObject::layer, &SceneObject::SetLayer>("layer")
        .ReadOnly<&SceneObject::activeSelf>("activeSelf")
        .ReadOnly<&SceneObject::activeInHierarchy>("activeInHierarchy")
        .ReadOnly<&TransformOf>("transform")
        .Method<&SceneObject::SetActive>("SetActive");
    Class<Component>(lua, "Engine.Component").ReadOnly<&ObjectOf>("gameObject");
    // Component is registered just above, before it is named here as the base. The hierarchy can
    // be walked through parent, childCount and GetChild, but no entry here assigns a parent.
    Class<Transform>(lua, "Engine.Transform")
        .Base<Component>()
        .Property<&Transform::localPosition, &Transform::SetLocalPosition>("localPosition")
        .Property<&Transform::position, &Transform::SetPosition>("position")
        .Property<&Transform::localScale, &Transform::SetLocalScale>("localScale")
        .Property<&Transform::localRotation, &Transform::SetLocalRotation>("localRotation")
        .ReadOnly<&Transform::parent>("parent")
        .ReadOnly<&Transform::childCount>("childCount")
        .Method<&Transform::GetChild>("GetChild");
}

}  // namespace engine
