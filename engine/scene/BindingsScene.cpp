/*
 * Exposes scene objects, components, transforms and vectors to Lua. BindScene first enters the two
 * transform types in the process-wide kind table, then describes each script class by listing
 * small free functions or member functions of the engine. The free functions adapt signatures:
 * they turn references into weak handles, and turn a kind argument from the script into a table
 * entry that ComponentKinds acts on. Construction goes through Create, which validates before it
 * touches the scene, while the calls on a component forward to the same functions that serve its
 * object.
 */
#include "engine/scene/BindingsScene.h"

#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/scene/BindingsKinds.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Vector3.h"
#include "engine/script/Class.h"
#include "engine/script/detail/Core.h"

namespace engine {

namespace {

// Wrapping the reference in a Ref means a script that keeps the result sees it as absent once the
// target is destroyed, instead of holding a dangling pointer.
Ref<Transform> TransformOf(SceneObject& o) { return Ref<Transform>(&o.transform()); }
Ref<SceneObject> ObjectOf(Component& c) { return Ref<SceneObject>(&c.gameObject()); }
std::string NameOf(const SceneObject& o) { return o.name(); }
void SetNameOf(SceneObject& o, const std::string& n) { o.SetName(n); }
std::string TagOf(const SceneObject& o) { return o.tag(); }
void SetTagOf(SceneObject& o, const std::string& t) { o.SetTag(t); }
// The match is exact and case-sensitive: an object tagged "Player" does not match "player".
bool CompareTag(const SceneObject& o, const std::string& t) { return o.tag() == t; }
bool ComponentEnabled(const Component& c) { return c.enabled(); }
void SetComponentEnabled(Component& c, bool on) { c.SetEnabled(on); }

// For work that cannot go on without a scene, such as creating an object. The lookups below test
// Scene::Active() themselves, because for them a missing scene just means nothing was found.
Scene& ActiveScene() {
    Scene* s = Scene::Active();
    if (!s) throw InvalidOperationError("there is no active scene");
    return *s;
}

// Engine.GameObject(name, kinds...): a new active root object; with Engine.RectTransform among
// the kinds a UI object, and a component of each other kind.
bool IsRectKind(const ComponentKindArg& k) { return k.kind && k.kind->type == typeid(RectTransform); }
// Works in two passes over the kinds, first checking and then attaching. With the kinds
// RectTransform and K, the first pass sets ui, so the object comes from CreateUIObject; the second
// skips RectTransform, which came with the object, and attaches K.
Ref<SceneObject> Create(const std::string& name, std::initializer_list<const ComponentKindArg*> kinds) {
    // Every kind is checked before the object is made, so that a bad one leaves nothing behind.
    bool ui = false;
    for (const ComponentKindArg* k : kinds) {
        const ComponentKinds::Kind& kind = KindOf(*k);
        ui = ui || IsRectKind(*k);
        // A null add marks a kind that can only be found. The two transform kinds are let through
        // although they are registered that way, since naming them describes the object to create
        // rather than a component to attach.
        if (!kind.add && kind.type != typeid(Transform) && !IsRectKind(*k))
            throw ArgumentError(kind.className + " cannot be added to an object: it is found, never added");
    }
    // Fetched after the checks, so an unsuitable kind is reported even when there is no active
    // scene.
    Scene& scene = ActiveScene();
    Ref<SceneObject> o = ui ? scene.CreateUIObject(name) : scene.CreateObject(name);
    // Attaches in argument order, and a kind given twice is attached twice. Attaching can run
    // component hooks, so *o is checked again on each round: if a hook destroyed the object, the
    // dereference raises NullReferenceError.
    for (const ComponentKindArg* k : kinds) {
        const ComponentKinds::Kind& kind = KindOf(*k);
        if (kind.type == typeid(Transform) || IsRectKind(*k)) continue;
        ComponentKinds::Add(kind, *o);
    }
    return o;
}
// One function per argument count, because each constructor is bound as a separate function
// pointer; scripts can therefore pass at most three kinds. The lists hold pointers to the caller's
// arguments, which is enough because Create does not keep them after it returns.
Ref<SceneObject> New0() { return Create("New Game Object", {}); }
Ref<SceneObject> New1(const std::string& name) { return Create(name, {}); }
Ref<SceneObject> New2(const std::string& name, const ComponentKindArg& a) { return Create(name, {&a}); }
Ref<SceneObject> New3(const std::string& name, const ComponentKindArg& a, const ComponentKindArg& b) {
    return Create(name, {&a, &b});
}
Ref<SceneObject> New4(const std::string& name, const ComponentKindArg& a, const ComponentKindArg& b,
                      const ComponentKindArg& c) {
    return Create(name, {&a, &b, &c});
}

// Without an active scene the result is an absent handle, the same answer as for a name that
// matches nothing, so scripts need only one test.
Ref<SceneObject> FindActive(const std::string& nameOrPath) {
    Scene* s = Scene::Active();
    return s ? s->FindActive(nameOrPath) : Ref<SceneObject>();
}
Ref<SceneObject> FindWithTag(const std::string& tag) {
    Scene* s = Scene::Active();
    return s ? s->FindWithTag(tag) : Ref<SceneObject>();
}
// Absent (already destroyed, or nil) is nothing to do, as engines do.
void DestroyObject(const Ref<SceneObject>& o) { Scene::Destroy(o); }
void DestroyComponent(const Ref<Component>& c) { Scene::Destroy(c); }

Ref<Component> GetKind(SceneObject& o, const ComponentKindArg& k) { return ComponentKinds::Get(KindOf(k), o); }
Ref<Component> AddKind(SceneObject& o, const ComponentKindArg& k) { return ComponentKinds::Add(KindOf(k), o); }
std::vector<Ref<Component>> GetKinds(SceneObject& o, const ComponentKindArg& k) { return ComponentKinds::GetAll(KindOf(k), o); }
// The form without a flag passes false, so it skips inactive objects; if the starting object is
// itself inactive, the result is absent even when it has the component.
Ref<Component> InChildren1(SceneObject& o, const ComponentKindArg& k) { return ComponentKinds::GetInChildren(KindOf(k), o, false); }
Ref<Component> InChildren2(SceneObject& o, const ComponentKindArg& k, bool inactive) {
    return ComponentKinds::GetInChildren(KindOf(k), o, inactive);
}
Ref<Component> InParent(SceneObject& o, const ComponentKindArg& k) { return ComponentKinds::GetInParent(KindOf(k), o); }
// These forward to the owning object, so a search started from a component covers its siblings and
// gives the same answer as one started from the object.
std::vector<Ref<Component>> ComponentGetKinds(Component& c, const ComponentKindArg& k) { return GetKinds(c.gameObject(), k); }
Ref<Component> ComponentInChildren1(Component& c, const ComponentKindArg& k) { return InChildren1(c.gameObject(), k); }
Ref<Component> ComponentInChildren2(Component& c, const ComponentKindArg& k, bool inactive) {
    return InChildren2(c.gameObject(), k, inactive);
}
Ref<Component> ComponentInParent(Component& c, const ComponentKindArg& k) { return InParent(c.gameObject(), k); }
Ref<Component> ComponentGetKind(Component& c, const ComponentKindArg& k) { return GetKind(c.gameObject(), k); }
Ref<Component> ComponentAddKind(Component& c, const ComponentKindArg& k) { return AddKind(c.gameObject(), k); }

}  // namespace

// May run once for each Lua state: the kind table is shared by the process and accepts the same
// registration again, while the classes are bound into the state passed in.
void BindScene(engine::script::LuaState& lua) {
    using engine::script::Class;
    // Every object has its Transform; a UI object's is a RectTransform.
    ComponentKinds::Register<Transform>("Engine.Transform", ComponentKinds::FindOnly);
    // FindOnly leaves add null, so AddComponent refuses both transforms with an ArgumentError, and
    // Create has to make its exception for them.
    ComponentKinds::Register<RectTransform>("Engine.RectTransform", ComponentKinds::FindOnly);

    Class<Vector3>(lua, "Engine.Vector3")
        .Ctor<>()
        .Ctor<float, float>()
        .Ctor<float, float, float>()
        .Property<&Vector3::x>("x")
        .Property<&Vector3::y>("y")
        .Property<&Vector3::z>("z");

    // Destroy and GetComponentInChildren are each bound twice under one name, with functions that
    // differ in parameter type or count. A new overload must stay distinguishable from these by
    // its arguments.
    Class<SceneObject>(lua, "Engine.SceneObject")
        .Ctor<&New0>()
        .Ctor<&New1>()
        .Ctor<&New2>()
        .Ctor<&New3>()
        .Ctor<&New4>()
        .StaticMethod<&FindActive>("Find")
        .StaticMethod<&FindWithTag>("FindWithTag")
        .StaticMethod<&DestroyObject>("Destroy")
        .StaticMethod<&DestroyComponent>("Destroy")
        .Property<&NameOf, &SetNameOf>("name")
        .Property<&TagOf, &SetTagOf>("tag")
        .Property<&SceneObject::layer, &SceneObject::SetLayer>("layer")
        .ReadOnly<&SceneObject::activeSelf>("activeSelf")
        .ReadOnly<&SceneObject::activeInHierarchy>("activeInHierarchy")
        .ReadOnly<&TransformOf>("transform")
        .Method<&SceneObject::SetActive>("SetActive")
        .Method<&CompareTag>("CompareTag")
        .Method<&GetKind>("GetComponent")
        .Method<&GetKinds>("GetComponents")
        .Method<&InChildren1>("GetComponentInChildren")
        .Method<&InChildren2>("GetComponentInChildren")
        .Method<&InParent>("GetComponentInParent")
        .Method<&AddKind>("AddComponent");
    // Engine.GameObject is the same class under the name content written for engines knows.
    {
        // Must come after the SceneObject binding, or the field read here would be nil and the
        // alias would not exist. The Lua stack ends as it began: two pushes, one value taken by
        // lua_setfield, and the Engine table popped last.
        lua_State* L = lua.L();
        lua_getglobal(L, "Engine");
        lua_getfield(L, -1, "SceneObject");
        lua_setfield(L, -2, "GameObject");
        lua_pop(L, 1);
    }
    // Offers the same lookups as SceneObject, through the Component wrappers. A method added to
    // one class has to be added to the other as well if scripts are to use both alike.
    Class<Component>(lua, "Engine.Component")
        .ReadOnly<&ObjectOf>("gameObject")
        .Property<&ComponentEnabled, &SetComponentEnabled>("enabled")
        .ReadOnly<&Component::isActiveAndEnabled>("isActiveAndEnabled")
        .Method<&ComponentGetKind>("GetComponent")
        .Method<&ComponentGetKinds>("GetComponents")
        .Method<&ComponentInChildren1>("GetComponentInChildren")
        .Method<&ComponentInChildren2>("GetComponentInChildren")
        .Method<&ComponentInParent>("GetComponentInParent")
        .Method<&ComponentAddKind>("AddComponent")
        .StaticMethod<&DestroyObject>("Destroy")
        .StaticMethod<&DestroyComponent>("Destroy");
    // Engine.Object.Destroy(objectOrComponent), on the class every host object reaches.
    Class<script::detail::ObjectBox>(lua, "Engine.Object")
        .StaticMethod<&DestroyObject>("Destroy")
        .StaticMethod<&DestroyComponent>("Destroy");
    // localPosition and its setter are virtual, and a pointer to a virtual member still dispatches
    // on the real type. A UI object's transform therefore answers with RectTransform's
    // layout-based position, although only Transform is named here.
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
