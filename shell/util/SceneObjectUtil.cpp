/*
 * Sets layers, tags and sorting layers over a subtree through one shared walk, and passes
 * attachment by kind on to the table of component kinds.
 */
#include "shell/util/SceneObjectUtil.h"

#include "engine/core/Errors.h"
#include "engine/render/Renderer.h"

namespace Framework {

namespace {

// Depth first, parent before children; root itself is left out, so a caller that wants it included
// sets it separately.
template <class F>
void ForDescendants(engine::SceneObject& root, F&& f) {
    for (const auto& child : root.children()) {
        if (engine::SceneObject* c = child.Get()) {
            f(*c);
            // f goes down as an lvalue, not forwarded, because the same callable still has to
            // serve the next siblings.
            ForDescendants(*c, f);
        }
    }
}

}  // namespace

void SceneObjectUtil::SetLayer(engine::SceneObject& gameObject, int layer, bool recursive) {
    gameObject.SetLayer(layer);
    if (recursive) ForDescendants(gameObject, [layer](engine::SceneObject& o) { o.SetLayer(layer); });
}

void SceneObjectUtil::SetTag(engine::SceneObject& gameObject, const std::string& tag, bool recursive) {
    gameObject.SetTag(tag);
    if (recursive) ForDescendants(gameObject, [&tag](engine::SceneObject& o) { o.SetTag(tag); });
}

engine::Ref<engine::Component> SceneObjectUtil::AddComponent(engine::SceneObject& gameObject,
                                                             const engine::ComponentKinds::Kind& typeOfComponent) {
    return engine::ComponentKinds::GetOrAdd(typeOfComponent, gameObject);
}

void SceneObjectUtil::SetSortingLayer(engine::SceneObject& gameObject, std::int32_t layerId) {
    ForDescendants(gameObject, [layerId](engine::SceneObject& o) {
        // An object may hold several renderers, and each gets the id.
        for (const auto& r : o.GetComponents<engine::Renderer>()) r->SetSortingLayerID(layerId);
    });
}

}  // namespace Framework
