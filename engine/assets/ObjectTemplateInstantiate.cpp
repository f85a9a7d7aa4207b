// Instantiation of object templates into the scene.
#include <exception>
#include <memory>
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {

Vector2 V2(const std::array<float, 2>& a) { return {a[0], a[1]}; }
Vector3 V3(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

// The kind is settled at creation: Build later picks its placement branch by asking the object for
// a rectTransform(), without looking at isRect again.
Ref<SceneObject> CreateFor(Scene& scene, const ObjectTemplate::Node& node, const Ref<SceneObject>& parent) {
    return node.isRect ? scene.CreateUIObject(node.name, parent) : scene.CreateObject(node.name, parent);
}

// The origin an object keeps of the template node it was built from: weakly, so that built
// objects never keep a template in memory.
struct TemplateOrigin {
    std::weak_ptr<const ObjectTemplate> tpl;
    // Points into the template's own node tree, so it may be followed only while tpl can still be
    // locked.
    const ObjectTemplate::Node* node = nullptr;
};

}  // namespace

// Works depth first: origin, tag, layer and placement, then this node's components in listed
// order, then its children. A component is therefore made before any child object of its node
// exists. Both callers deactivate the top object first.
void ObjectTemplate::Build(const Node& node, SceneObject& object) const {
    // The lock is empty when no shared_ptr owns the template; the object then gets no origin, and
    // CopySourceOf has nothing to return for it.
    if (auto self = weak_from_this().lock()) object.SetTemplateOrigin(std::make_shared<TemplateOrigin>(TemplateOrigin{self, &node}));
    object.SetTag(node.tag);
    object.SetLayer(node.layer);
    Transform& t = object.transform();
    if (RectTransform* rt = object.rectTransform()) {
        rt->SetAnchorMin(V2(node.rect.anchorMin));
        rt->SetAnchorMax(V2(node.rect.anchorMax));
        rt->SetPivot(V2(node.rect.pivot));
        rt->SetSizeDelta(V2(node.rect.sizeDelta));
        rt->SetAnchoredPosition(V2(node.rect.anchoredPosition));
    } else {
        t.SetLocalPosition(V3(node.placement.position));
    }
    t.SetLocalScale(V3(node.placement.scale));
    t.SetLocalRotation(node.placement.rotation);

    for (const auto& c : node.components) {
        // A registered factory wins; the general component kinds are consulted only when there is
        // none.
        const TemplateComponents::Factory* factory = TemplateComponents::Find(c.type);
        // A kind without a factory of its own is attached as it is: it takes no settings.
        const ComponentKinds::Kind* kind = factory ? nullptr : ComponentKinds::Find(c.type);
        if (!factory && (!kind || !kind->add)) {
            Log::Warning("ObjectTemplate " + name() + ": no component factory for type \"" + c.type + "\" (on \"" +
                         object.path() + "\"); the component is skipped");
            continue;
        }
        if (kind && !c.settings.empty())
            Log::Warning("ObjectTemplate " + name() + ": the " + kind->className + " of \"" + object.path() +
                         "\" takes no settings; they are ignored");
        // The catch sits inside the loop, so a component that throws is logged and the remaining
        // components and children are still built.
        try {
            Ref<engine::Component> made = factory ? (*factory)(object, c, *this) : ComponentKinds::Add(*kind, object);
            if (made) made->SetEnabled(c.enabled);
        } catch (const std::exception& e) {
            Log::Exception("ObjectTemplate " + name() + ": the \"" + c.type + "\" component of \"" + object.path() +
                           "\" failed: " + e.what());
        }
    }
    for (const auto& childNode : node.children) {
        Ref<SceneObject> child = CreateFor(object.scene(), childNode, Ref<SceneObject>(&object));
        // A child can take its active flag before it is built, because the inactive top object
        // above it holds the whole branch back.
        child->SetActive(childNode.active);
        Build(childNode, *child);
    }
}

Ref<SceneObject> ObjectTemplate::Instantiate(const Ref<SceneObject>& parent) const {
    if (!IsAlive()) throw InvalidOperationError("cannot instantiate the template " + name() + ": it has been destroyed");
    // Without a parent the object goes into the active scene, and having none is an error.
    Scene* scene = parent ? &parent->scene() : Scene::Active();
    if (!scene) throw InvalidOperationError("cannot instantiate the template " + name() + ": there is no active scene");
    Ref<SceneObject> root = CreateFor(*scene, root_, parent);
    // Built inactive so that no component awakes before the whole hierarchy is configured.
    root->SetActive(false);
    Build(root_, *root);
    // The template's own flag is applied last, once every node is configured.
    root->SetActive(root_.active);
    return root;
}

ObjectTemplate::CopySource ObjectTemplate::CopySourceOf(const SceneObject& original) {
    // The cast is unchecked and relies on Build storing a TemplateOrigin here.
    auto origin = std::static_pointer_cast<const TemplateOrigin>(original.templateOrigin());
    if (!origin) return {};
    // Locking gives the source shared ownership of the template, which keeps the node pointer
    // valid while the source is held.
    CopySource source{origin->tpl.lock(), origin->node};
    if (!source) return {};
    return source;
}

// Rebuilds from the template node, not from the original object, so changes made to the original
// since it was built are not carried over. An empty source gives an empty Ref, while a missing
// scene throws.
Ref<SceneObject> ObjectTemplate::InstantiateCopy(const CopySource& source, const Ref<SceneObject>& parent) {
    if (!source) return {};
    Scene* scene = parent ? &parent->scene() : Scene::Active();
    if (!scene) throw InvalidOperationError("cannot copy from the template " + source.tpl->name() + ": there is no active scene");
    Ref<SceneObject> copy = CreateFor(*scene, *source.node, parent);
    copy->SetActive(false);
    source.tpl->Build(*source.node, *copy);
    copy->SetActive(source.node->active);
    return copy;
}

}  // namespace engine
