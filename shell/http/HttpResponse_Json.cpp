/*
 * Parses the response bytes as JSON; a failed parse clears any earlier result, while a literal
 * null counts as a present value.
 */
#include "shell/http/HttpResponse_Json.h"

#include <utility>

#include "engine/net/WebRequest.h"

namespace Framework {

void HttpResponse_Json::Decode(const engine::WebRequest& webRequest) {
    const auto& body = webRequest.data();
    engine::Json parsed = engine::ParseJson(std::span<const std::uint8_t>(body));
    if (parsed.is_discarded()) _jsonObject.reset();
    else _jsonObject = std::move(parsed);
}

}  // namespace Framework
