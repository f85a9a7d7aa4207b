#pragma once
// The component kinds an object template can hold, by their type name. Modules register a
// factory for each kind they offer ("Image" by the UI module, "Armature" by the skeletal
// module); instantiating a template calls the factory of every component it lists. A factory
// adds its component to the object, applies the settings (asset references resolve through
// the template: tpl.GetReference(ObjectTemplate::ReferencePath(setting))) and returns it.
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class SceneObject;

class TemplateComponents {
public:
    using Factory = std::function<Ref<Component>(SceneObject& object, const ObjectTemplate::Component& data,
                                                 const ObjectTemplate& tpl)>;

    // Registers (or replaces) the factory of a type name.
    static void Register(const std::string& type, Factory factory);
    static void Unregister(const std::string& type);
    static bool IsRegistered(const std::string& type);
    // The factory of a type name, or nullptr.
    static const Factory* Find(const std::string& type);
    static std::vector<std::string> RegisteredTypes();
};

}  // namespace engine
