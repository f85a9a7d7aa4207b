#pragma once
// Scene-object helpers for scripts: render layer and tag (optionally for the whole subtree),
// the sorting layer of the renderers below an object, and get-or-attach of a component.
//
// Scripts name a component kind by its class (Engine.SpriteRenderer, Framework.ButtonTrigger)
// or by the class's name; the kinds are those of engine::ComponentKinds, which every module
// fills with its own (engine/scene/ComponentKinds.h).
#include <cstdint>
#include <string>

#include "engine/scene/ComponentKinds.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace Framework {

class SceneObjectUtil {
public:

    static void SetLayer(engine::SceneObject& gameObject, int layer, bool recursive);
    static void SetTag(engine::SceneObject& gameObject, const std::string& tag, bool recursive);

    // The component of that kind on the object (a derived kind counts), attached first when
    // there is none.
    template <class T>
    static engine::Ref<T> AddComponent(engine::SceneObject& gameObject) {
        if (auto found = gameObject.GetComponent<T>()) return found;
        return gameObject.AddComponent<T>();
    }
    // engine::ArgumentError for a kind that is found but never attached by name.
    static engine::Ref<engine::Component> AddComponent(engine::SceneObject& gameObject,
                                                       const engine::ComponentKinds::Kind& typeOfComponent);

    // Sets the sorting layer id of every renderer below the object, at every depth (inactive
    // objects included); the object's own renderer keeps its layer.
    static void SetSortingLayer(engine::SceneObject& gameObject, std::int32_t layerId);

};

}  // namespace Framework
