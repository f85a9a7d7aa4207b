#pragma once
// Scene-object helpers for scripts: render layer and tag (optionally for the whole subtree),
// the sorting layer of the renderers below an object, and get-or-attach of a component.
//
// Scripts name a component kind by its class (Engine.SpriteRenderer, Framework.ButtonTrigger)
// or by the class's name; the kinds that scripts may attach are registered here, each by the
// binding file of its module (RegisterComponentType<T>("Engine.SpriteRenderer")).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace Framework {

class SceneObjectUtil {
public:

    // A component kind that scripts can attach: its class name and how to find and attach one.
    struct ComponentType {
        std::string name;
        engine::Ref<engine::Component> (*get)(engine::SceneObject&) = nullptr;
        engine::Ref<engine::Component> (*add)(engine::SceneObject&) = nullptr;
    };

    static void SetLayer(engine::SceneObject& gameObject, int layer, bool recursive);
    static void SetTag(engine::SceneObject& gameObject, const std::string& tag, bool recursive);

    // The component of that kind on the object (a derived kind counts), attached first when
    // there is none.
    template <class T>
    static engine::Ref<T> AddComponent(engine::SceneObject& gameObject) {
        if (auto found = gameObject.GetComponent<T>()) return found;
        return gameObject.AddComponent<T>();
    }
    static engine::Ref<engine::Component> AddComponent(engine::SceneObject& gameObject, const ComponentType& typeOfComponent);

    // Sets the sorting layer id of every renderer below the object, at every depth (inactive
    // objects included); the object's own renderer keeps its layer.
    static void SetSortingLayer(engine::SceneObject& gameObject, std::int32_t layerId);

    // ---- component kinds for scripts ----
    template <class T>
    static void RegisterComponentType(std::string name) {
        ComponentType type;
        type.name = std::move(name);
        type.get = [](engine::SceneObject& o) -> engine::Ref<engine::Component> { return o.GetComponent<T>(); };
        type.add = [](engine::SceneObject& o) -> engine::Ref<engine::Component> { return o.AddComponent<T>(); };
        Register(std::move(type));
    }
    static void Register(ComponentType type);
    // The kind registered under name, or null.
    static const ComponentType* FindComponentType(std::string_view name);
    static const std::vector<ComponentType>& ComponentTypes();
};

}  // namespace Framework
