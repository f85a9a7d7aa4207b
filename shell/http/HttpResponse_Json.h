#pragma once
// A response whose body is read as JSON. Text that is not JSON leaves jsonObject absent.
#include <optional>

#include "engine/core/Json.h"
#include "shell/http/HttpResponse.h"

namespace Framework {

class HttpResponse_Json : public HttpResponse {
public:
    using HttpResponse::HttpResponse;

    const std::optional<engine::Json>& jsonObject() const { return _jsonObject; }

    void Decode(const engine::WebRequest& webRequest) override;

private:
    std::optional<engine::Json> _jsonObject;
};

}  // namespace Framework
