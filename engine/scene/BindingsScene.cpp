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
        .Property("x", &Vector3::x)
        .Property("y", &Vector3::y)
        .Property("z", &Vector3::z);

    Class<SceneObject>(lua, "Engine.SceneObject")
        .Property("name", &NameOf, &SetNameOf)
        .Property("tag", &TagOf, &SetTagOf)
        .Property("layer", &SceneObject::layer, &SceneObject::SetLayer)
        .ReadOnly("activeSelf", &SceneObject::activeSelf)
        .ReadOnly("activeInHierarchy", &SceneObject::activeInHierarchy)
        .ReadOnly("transform", &TransformOf)
        .Method("SetActive", &SceneObject::SetActive);
    Class<Component>(lua, "Engine.Component").ReadOnly("gameObject", &ObjectOf);
    Class<Transform>(lua, "Engine.Transform")
        .Base<Component>()
        .Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition)
        .Property("position", &Transform::position, &Transform::SetPosition)
        .Property("localScale", &Transform::localScale, &Transform::SetLocalScale)
        .Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation)
        .ReadOnly("parent", &Transform::parent)
        .ReadOnly("childCount", &Transform::childCount)
        .Method("GetChild", &Transform::GetChild);
}

}  // namespace engine
