#pragma once
// Makes the canvas's layers by value: each value maps to a creator, and every value 0 to 6
// maps to BaseUILayerCreator (a plain UILayer named after the value).
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "engine/core/Delegate.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"
#include "shell/ui/UILayer.h"
#include "shell/ui/UILayerName.h"

namespace Framework {

using UILayerCreator = engine::Delegate<UILayer::Ptr(const std::string& name, const engine::Ref<engine::Transform>& root)>;

class UILayerFcatory {
public:
    // The scene-object names of the layers, indexed by UILayerName value.
    static const std::array<std::string, UILayerName::Count> UILayerNames;
    static const std::map<std::int32_t, UILayerCreator> MapType2creator;

    // Calls the creator of layerName with (GetDesc(layerName), root). Raises
    // engine::KeyNotFoundError for a value without a creator.
    static UILayer::Ptr CreateUILayer(std::int32_t layerName, const engine::Ref<engine::Transform>& root);
    // UILayerNames[layerName]; engine::IndexError outside 0 to 6.
    static const std::string& GetDesc(std::int32_t layerName);
    static UILayer::Ptr BaseUILayerCreator(const std::string& name, const engine::Ref<engine::Transform>& root);
};

}  // namespace Framework
