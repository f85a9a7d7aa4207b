#pragma once
// Base of the request kinds handed to HttpManager. Every request takes its id from the
// process-wide RequestCount when it is constructed (1, 2, 3, ... in construction order, shared
// by all kinds). TimeOutSecond is read once, when the request is handed to the manager; changing
// it afterwards affects only later hand-overs.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Bytes.h"
#include "shell/http/HttpRequestType.h"

namespace Framework {

class HttpRequest {
public:
    // Header names and values in the order they are set on the web request.
    using Headers = std::vector<std::pair<std::string, std::string>>;

    static inline std::int32_t RequestCount = 1;
    static constexpr std::int32_t DefaultTimeOutSecond = 3;

    virtual ~HttpRequest() = default;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // The target URL, sent unchanged.
    std::string url;
    std::int32_t id;

    HttpRequestType requestType() const { return _requestType; }

    // Seconds a transfer may go without moving 51,200 bytes per second before it is abandoned;
    // 0 never abandons it. A negative value raises engine::ArgumentOutOfRangeError.
    std::int32_t TimeOutSecond() const { return _timeOutSecond; }
    void SetTimeOutSecond(std::int32_t seconds);

    virtual Headers GetHeaders() = 0;
    // The request body; the base has none.
    virtual std::optional<engine::Bytes> GetData();

protected:
    HttpRequest(std::string url, HttpRequestType requestType);

private:
    HttpRequestType _requestType;
    std::int32_t _timeOutSecond = DefaultTimeOutSecond;
};

}  // namespace Framework
