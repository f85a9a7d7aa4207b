/*
 * Looks up a creator function by content type and calls it with the request id. The table is built
 * on the first call and shared afterwards.
 */
#include "shell/http/HttpResponseFactory.h"

#include "engine/core/Errors.h"
#include "shell/http/HttpResponse_Json.h"

namespace Framework {

const std::map<std::string, HttpResponseFactory::Constructor>& HttpResponseFactory::table() {
    static const std::map<std::string, Constructor> rows = {
        {"application/json; charset=utf-8", &HttpResponseFactory::CreateResponseJson},
    };
    return rows;
}

std::shared_ptr<HttpResponse> HttpResponseFactory::CreateResponse(const std::string& contentType, std::int32_t requestId) {
    // The match is exact, including case and spacing: "application/json" without the charset finds
    // no row and raises.
    auto it = table().find(contentType);
    if (it == table().end())
        throw engine::KeyNotFoundError("no response kind for the content type \"" + contentType + "\"");
    return it->second(requestId);
}

std::shared_ptr<HttpResponse> HttpResponseFactory::CreateResponseJson(std::int32_t requestId) {
    return std::make_shared<HttpResponse_Json>(requestId);
}

}  // namespace Framework
