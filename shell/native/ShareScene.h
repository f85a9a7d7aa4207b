#pragma once
// Where a WeChat share goes. Scripts may read and overwrite the values.
#include <cstdint>

namespace Core {

struct ShareScene {
    static inline std::int32_t WXSceneSession = 0;
    static inline std::int32_t WXSceneTimeline = 1;
    static inline std::int32_t WXSceneFavorite = 2;
};

}  // namespace Core
