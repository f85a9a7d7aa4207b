#pragma once
// What a WeChat share carries. Scripts may read and overwrite the values.
#include <cstdint>

namespace Core {

struct ShareType {
    static inline std::int32_t Text = 0;
    static inline std::int32_t Image = 1;
    static inline std::int32_t Webpage = 2;
};

}  // namespace Core
