/*
 * Resolves node paths from an object template into transforms and serves them by position. The
 * registered factories only store the paths; transformList() turns them into TransformList entries
 * on the first read, whether that comes from Start or from GetTransformByIndex. Code that reads
 * TransformList directly before then sees none of the template's nodes.
 */
#include "shell/lua/TransformNode2Lua.h"

#include <utility>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "shell/lua/FindBoneByIndex.h"

namespace Framework {

std::vector<engine::Ref<engine::Transform>>& TransformNode2Lua::transformList() {
    if (pending_.empty()) return TransformList;
    // The pending paths are taken out before the lookup, so a later read returns at once and does
    // not append the same nodes again. New entries go after any that TransformList already holds.
    std::vector<std::string> paths = std::move(pending_);
    pending_.clear();
    for (const std::string& path : paths) {
        engine::Ref<engine::Transform> node =
            path.empty() || path == "." ? engine::Ref<engine::Transform>(&transform()) : transform().Find(path);
        if (!node) engine::Log::Warning(std::string(TypeName()) + " on \"" + name() + "\": no node \"" + path + "\" below it");
        // An absent node is stored too, so positions keep matching the template: for "Arm",
        // "Missing", "Head", index 2 is still Head.
        TransformList.push_back(node);
    }
    return TransformList;
}

engine::Ref<engine::Transform> TransformNode2Lua::GetTransformByIndex(std::int32_t index) {
    auto& list = transformList();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        throw engine::ArgumentOutOfRangeError(std::string(TypeName()) + ".GetTransformByIndex: index " + std::to_string(index) +
                                              " is outside the list of " + std::to_string(list.size()) + " nodes");
    // A valid index can still return an absent reference, when its path named no node.
    return list[static_cast<std::size_t>(index)];
}

namespace {
// Reads a list of strings from the component's settings. A missing key gives an empty list, while
// a value that is not an array, or one element that is not a string, raises ArgumentError.
std::vector<std::string> Texts(const engine::ObjectTemplate::Component& c, const char* key) {
    std::vector<std::string> out;
    if (!c.settings.contains(key)) return out;
    const engine::Json& list = c.settings[key];
    if (!list.is_array()) throw engine::ArgumentError(c.type + ": \"" + key + "\" must be a list of texts");
    for (const auto& v : list) {
        if (!v.is_string()) throw engine::ArgumentError(c.type + ": \"" + key + "\" must be a list of texts");
        out.push_back(v.get<std::string>());
    }
    return out;
}
}  // namespace

void TransformNode2Lua::RegisterTemplateComponents() {
    engine::TemplateComponents::Register(
        "TransformNode2Lua", [](engine::SceneObject& o, const engine::ObjectTemplate::Component& c,
                                const engine::ObjectTemplate&) -> engine::Ref<engine::Component> {
            auto node = o.AddComponent<TransformNode2Lua>();
            node->SetPendingPaths(Texts(c, "TransformList"));
            return node;
        });
    engine::TemplateComponents::Register(
        "FindBoneByIndex", [](engine::SceneObject& o, const engine::ObjectTemplate::Component& c,
                              const engine::ObjectTemplate&) -> engine::Ref<engine::Component> {
            auto node = o.AddComponent<FindBoneByIndex>();
            node->SetPendingPaths(Texts(c, "TransformList"));
            node->FollowBones(Texts(c, "bones"));
            return node;
        });
}

}  // namespace Framework
