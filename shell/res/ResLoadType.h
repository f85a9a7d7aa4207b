#pragma once
// How a local load opens bundles and loads assets. The values are stored in handles and passed
// by scripts.
#include <cstdint>

namespace Framework {

enum class ResLoadType : std::int32_t {
    Synchronize = 0,   // within the request
    Asynchronize = 1,  // with the engine's asynchronous loading, over several frames
};

}  // namespace Framework
