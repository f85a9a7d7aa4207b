/*
 * Applies layer, tag and sorting-layer changes to scene objects and keeps the process-wide list of
 * component kinds that can be attached by name. Subtree changes share one recursive walk that
 * leaves out the starting object, so callers that want it included set it themselves first.
 */
#include "shell/util/SceneObjectUtil.h"

#include <deque>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/render/Renderer.h"

namespace Framework {

namespace {

// The list is created on first use, so a registration cannot come before it exists.
std::vector<SceneObjectUtil::ComponentType>& Types() {
    static std::vector<SceneObjectUtil::ComponentType> types;
    return types;
}

// Visits each parent before its children, depth first, and skips child references that yield null.
template <class F>
void ForDescendants(engine::SceneObject& root, F&& f) {
    for (const auto& child : root.children()) {
        if (engine::SceneObject* c = child.Get()) {
            f(*c);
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

engine::Ref<engine::Component> SceneObjectUtil::AddComponent(engine::SceneObject& gameObject, const ComponentType& typeOfComponent) {
    if (!typeOfComponent.get || !typeOfComponent.add)
        throw engine::ArgumentError("the component kind " + typeOfComponent.name + " cannot be attached");
    // An existing component wins, so repeated calls do not stack up duplicates.
    if (auto found = typeOfComponent.get(gameObject)) return found;
    return typeOfComponent.add(gameObject);
}

void SceneObjectUtil::SetSortingLayer(engine::SceneObject& gameObject, std::int32_t layerId) {
    ForDescendants(gameObject, [layerId](engine::SceneObject& o) {
        for (const auto& r : o.GetComponents<engine::Renderer>()) r->SetSortingLayerID(layerId);
    });
}

void SceneObjectUtil::Register(ComponentType type) {
    // A known name is overwritten in place, which keeps names unique.
    for (auto& t : Types()) {
        if (t.name == type.name) {
            t = std::move(type);
            return;
        }
    }
    Types().push_back(std::move(type));
}

// The pointer leads into the vector: registering a new name may reallocate it and leave the
// pointer dangling, so use it at once.
const SceneObjectUtil::ComponentType* SceneObjectUtil::FindComponentType(std::string_view name) {
    for (const auto& t : Types())
        if (t.name == name) return &t;
    return nullptr;
}

const std::vector<SceneObjectUtil::ComponentType>& SceneObjectUtil::ComponentTypes() { return Types(); }

}  // namespace Framework
