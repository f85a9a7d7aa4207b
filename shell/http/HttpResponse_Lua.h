#pragma once
// The response every request delivers: the body as text and as bytes, and its content type
// ("application/json; charset=utf-8" when the server sends none). All three are absent when the
// request was abandoned before it finished.
#include <optional>
#include <string>

#include "engine/core/Bytes.h"
#include "shell/http/HttpResponse.h"

namespace Framework {

class HttpResponse_Lua : public HttpResponse {
public:
    static constexpr const char* DefaultContentType = "application/json; charset=utf-8";

    using HttpResponse::HttpResponse;

    const std::optional<std::string>& text() const { return _text; }
    const std::optional<engine::Bytes>& bytes() const { return _bytes; }
    const std::optional<std::string>& contentType() const { return _contentType; }

    void Decode(const engine::WebRequest& webRequest) override;

private:
    std::optional<std::string> _text;
    std::optional<engine::Bytes> _bytes;
    std::optional<std::string> _contentType;
};

}  // namespace Framework
