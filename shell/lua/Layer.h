#pragma once
// The numbers and masks of the two render layers the content uses, and the ids of its three
// sorting layers, looked up by name once, when first read. The project's sorting layers are
// "Default", "UI" and "SceneMovie" (engine::Canvas::SortingLayers); a name missing from them is
// reported once as an error and reads as the default layer's id.
#include <cstdint>

namespace Framework {

class Layer {
public:
    static constexpr std::int32_t Default = 0;
    static constexpr std::int32_t UI = 5;
    static constexpr std::int32_t DefaultMask = 1;
    static constexpr std::int32_t UIMask = 32;

    static std::int32_t SortingLayer_Default();
    static std::int32_t SortingLayer_UI();
    static std::int32_t SortingLayer_SceneMovie();
};

}  // namespace Framework
