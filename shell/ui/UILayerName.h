#pragma once
// The seven UI layers of the canvas, by value; later layers stack over earlier ones.
#include <array>
#include <cstdint>

namespace Framework {

class UILayerName {
public:
    static constexpr std::int32_t SceneMovie = 0;
    static constexpr std::int32_t Base = 1;
    // Splash and loading views.
    static constexpr std::int32_t View = 2;
    static constexpr std::int32_t Top = 3;
    static constexpr std::int32_t Tips = 4;
    static constexpr std::int32_t Mask = 5;
    // The topmost layer: the update dialogs.
    static constexpr std::int32_t Warn = 6;

    static constexpr std::int32_t Count = 7;
    // Every layer value, bottom to top.
    static constexpr std::array<std::int32_t, Count> AllName{SceneMovie, Base, View, Top, Tips, Mask, Warn};
};

}  // namespace Framework
