#pragma once
// Builds responses by content type. The table holds one row:
// "application/json; charset=utf-8" -> HttpResponse_Json.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "shell/http/HttpResponse.h"

namespace Framework {

class HttpResponseFactory {
public:
    using Constructor = std::shared_ptr<HttpResponse> (*)(std::int32_t requestId);

    // Raises engine::KeyNotFoundError for a content type the table does not hold.
    static std::shared_ptr<HttpResponse> CreateResponse(const std::string& contentType, std::int32_t requestId);
    static std::shared_ptr<HttpResponse> CreateResponseJson(std::int32_t requestId);

    static const std::map<std::string, Constructor>& table();
};

}  // namespace Framework
