#pragma once
// Hands scripts the nodes an object template prepared for them, by position in TransformList.
// A template names them by their paths below the component's object ("." for the object
// itself): {"type": "TransformNode2Lua", "TransformList": ["Arm/Hand", "Head"]}. The paths
// are looked up when the list is first read (the template's children are built after its
// components); a path that names no node leaves an absent entry and logs a warning.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Transform;
}

namespace Framework {

class TransformNode2Lua : public engine::Component {
public:
    std::vector<engine::Ref<engine::Transform>> TransformList;

    // The node at position index (from 0). Raises engine::ArgumentOutOfRangeError for an index
    // outside the list.
    engine::Ref<engine::Transform> GetTransformByIndex(std::int32_t index);

    // The template's paths, looked up at the next read of the list.
    void SetPendingPaths(std::vector<std::string> paths) { pending_ = std::move(paths); }
    // TransformList with the template's paths looked up.
    std::vector<engine::Ref<engine::Transform>>& transformList();

    void Start() override { transformList(); }

    // Registers the template component kinds "TransformNode2Lua" and "FindBoneByIndex".
    static void RegisterTemplateComponents();

protected:
    virtual const char* TypeName() const { return "TransformNode2Lua"; }

private:
    std::vector<std::string> pending_;
};

}  // namespace Framework
