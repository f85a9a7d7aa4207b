/*
 * Sets up what the request kinds share: the target, the id and the time-out. A rejected time-out
 * leaves the earlier value in place, since the check precedes the store.
 */
#include "shell/http/HttpRequest.h"

#include "engine/core/Errors.h"

namespace Framework {

HttpRequest::HttpRequest(std::string url_, HttpRequestType requestType_)
    : url(std::move(url_)), id(RequestCount++), _requestType(requestType_) {}

void HttpRequest::SetTimeOutSecond(std::int32_t seconds) {
    if (seconds < 0)
        throw engine::ArgumentOutOfRangeError("TimeOutSecond must be 0 or more, got " + std::to_string(seconds));
    _timeOutSecond = seconds;
}

std::optional<engine::Bytes> HttpRequest::GetData() { return std::nullopt; }

}  // namespace Framework
