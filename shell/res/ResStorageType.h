#pragma once
// Where a resource handle's address is served from. The values are stored in handles and
// passed by scripts.
#include <cstdint>

namespace Framework {

enum class ResStorageType : std::int32_t {
    Local = 0,   // an asset path or a bundle name, served from bundle files
    Remote = 1,  // a URL fetched with a web request ("file:" URLs of local files too)
};

}  // namespace Framework
