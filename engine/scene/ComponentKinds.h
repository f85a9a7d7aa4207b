#pragma once
// The component kinds that scripts and object templates name by class: one table for the
// whole process, filled by the modules that offer components. A kind is registered with the
// script class name it is bound under, in one line per kind:
//
//   engine::ComponentKinds::Register<Framework::ButtonTrigger>("Framework.ButtonTrigger");
//   engine::ComponentKinds::Register<engine::Graphic>("Engine.Graphic", engine::ComponentKinds::FindOnly);
//
// and is then known by that name, by its last part ("ButtonTrigger") and by its C++ type:
//   - Engine.SceneObject:GetComponent(kind) / :AddComponent(kind) and
//     Framework.SceneObjectUtil.AddComponent(go, kind), with kind the class table
//     (Framework.ButtonTrigger) or either name;
//   - object templates: a component {"type": "ButtonTrigger"} (or "Framework.ButtonTrigger")
//     without a factory of its own in engine::TemplateComponents is attached as a plain
//     component of its kind.
// Finding a kind matches derived components too: GetComponent("Graphic") finds an Image.
//
// Registering is idempotent (each Lua state's binding registers again); registering another
// type under a name that is taken, or a short name that another kind has, raises
// engine::ArgumentError so that two modules never fight over one name silently. Main thread
// only, like the scene.
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace engine {

class ComponentKinds {
public:
    using Finder = Ref<Component> (*)(SceneObject&);
    using Test = bool (*)(const Component&);

    struct Kind {
        std::string className;  // "Framework.ButtonTrigger"
        std::string name;       // "ButtonTrigger"
        std::type_index type = typeid(void);
        Finder get = nullptr;
        Finder add = nullptr;  // null: found, never attached by name (a base, the transform)
        Test is = nullptr;     // the component is of the kind (or derived from it)
    };

    enum Mode { Attachable, FindOnly };

    // The one-liner of each module.
    template <class T>
    static void Register(std::string_view className, Mode mode = Attachable) {
        static_assert(std::is_base_of_v<Component, T>, "a component kind is a Component type");
        Finder add = nullptr;
        if constexpr (!std::is_abstract_v<T> && !std::is_base_of_v<Transform, T> && std::is_default_constructible_v<T>) {
            if (mode == Attachable) add = [](SceneObject& o) -> Ref<Component> { return o.AddComponent<T>(); };
        }
        Register(className, typeid(T), [](SceneObject& o) -> Ref<Component> { return o.GetComponent<T>(); }, add,
                 [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
    }
    static void Register(std::string_view className, std::type_index type, Finder get, Finder add, Test is);

    // By class name or short name; null when unknown.
    static const Kind* Find(std::string_view name);
    // By the C++ type it was registered with; null when unknown.
    static const Kind* Find(std::type_index type);
    static std::vector<const Kind*> All();

    // The component of the kind on the object (a derived one counts), or absent.
    static Ref<Component> Get(const Kind& kind, SceneObject& object);
    // The component of the kind on the object, attached first when there is none. Raises
    // engine::ArgumentError for a kind that is only found, never attached.
    static Ref<Component> GetOrAdd(const Kind& kind, SceneObject& object);
    // Every component of the kind on the object, in the order they were added.
    static std::vector<Ref<Component>> GetAll(const Kind& kind, SceneObject& object);
    // The object's, then its descendants' depth first (inactive objects only when asked).
    static Ref<Component> GetInChildren(const Kind& kind, SceneObject& object, bool includeInactive);
    // The object's, then its ancestors'.
    static Ref<Component> GetInParent(const Kind& kind, SceneObject& object);
    // A new component of the kind (also when the object has one). engine::ArgumentError as above.
    static Ref<Component> Add(const Kind& kind, SceneObject& object);
    // Find(name) or engine::ArgumentError ("\"Foo\" is not a component kind").
    static const Kind& Require(std::string_view name);
};

}  // namespace engine
