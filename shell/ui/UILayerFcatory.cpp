/*
 * Turns a layer value into a finished layer: CreateUILayer looks up the creator for the value,
 * gets the name from GetDesc and calls the creator with that name and the root. The name table and
 * the creator map are filled during static initialisation and stay constant, so they must cover
 * the same values.
 */
#include "shell/ui/UILayerFcatory.h"

#include "engine/core/Errors.h"

namespace Framework {

const std::array<std::string, UILayerName::Count> UILayerFcatory::UILayerNames{
    "SceneMovie", "Base", "View", "Top", "Tips", "Mask", "Warn"};

// Filled from AllName, so a value added there gets a creator here by itself, while UILayerNames
// needs its own new entry.
const std::map<std::int32_t, UILayerCreator> UILayerFcatory::MapType2creator = [] {
    std::map<std::int32_t, UILayerCreator> map;
    for (std::int32_t value : UILayerName::AllName)
        map.emplace(value, UILayerCreator::FromFunction(&UILayerFcatory::BaseUILayerCreator));
    return map;
}();

UILayer::Ptr UILayerFcatory::CreateUILayer(std::int32_t layerName, const engine::Ref<engine::Transform>& root) {
    auto it = MapType2creator.find(layerName);
    if (it == MapType2creator.end())
        throw engine::KeyNotFoundError("UILayerFcatory: no creator for layer " + std::to_string(layerName));
    return it->second(GetDesc(layerName), root);
}

const std::string& UILayerFcatory::GetDesc(std::int32_t layerName) {
    if (layerName < 0 || layerName >= UILayerName::Count)
        throw engine::IndexError("UILayerFcatory: layer " + std::to_string(layerName) + " is outside 0 to 6");
    return UILayerNames[static_cast<std::size_t>(layerName)];
}

UILayer::Ptr UILayerFcatory::BaseUILayerCreator(const std::string& name, const engine::Ref<engine::Transform>& root) {
    return std::make_shared<UILayer>(name, root);
}

}  // namespace Framework
