#pragma once
#include <cstdint>

namespace Framework {

// The HTTP method of a request.
enum class HttpRequestType : std::int32_t { GET = 0, POST = 1 };

}  // namespace Framework
