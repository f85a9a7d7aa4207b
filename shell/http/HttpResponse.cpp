/*
 * Records the outcome first and then calls Decode, which therefore runs for failed transfers too.
 * A success clears an earlier error.
 */
#include "shell/http/HttpResponse.h"

#include <utility>

#include "engine/net/WebRequest.h"

namespace Framework {

void HttpResponse::SetContent(const engine::WebRequest& webRequest) {
    if (webRequest.error().empty()) _error.reset();
    else _error = NetworkError;
    Decode(webRequest);
}

void HttpResponse::SetError(std::optional<std::string> error) { _error = std::move(error); }

void HttpResponse::Decode(const engine::WebRequest&) {}

}  // namespace Framework
