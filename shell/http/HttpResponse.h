#pragma once
// The answer to one request. error is absent on success and "网络异常" on any failure.
#include <cstdint>
#include <optional>
#include <string>

namespace engine {
class WebRequest;
}

namespace Framework {

class HttpResponse {
public:
    // The error text of every failed request.
    static constexpr const char* NetworkError = "网络异常";

    HttpResponse() = default;
    explicit HttpResponse(std::int32_t requestId) : _requestId(requestId) {}
    virtual ~HttpResponse() = default;

    std::int32_t requestId() const { return _requestId; }
    const std::optional<std::string>& error() const { return _error; }

    // Takes the outcome of a finished web request: any error it reports becomes "网络异常";
    // then the kind's own fields are filled (Decode).
    void SetContent(const engine::WebRequest& webRequest);
    // Stores error as it is (absent clears it).
    void SetError(std::optional<std::string> error);

    virtual void Decode(const engine::WebRequest& webRequest);

private:
    std::int32_t _requestId = 0;
    std::optional<std::string> _error;
};

}  // namespace Framework
