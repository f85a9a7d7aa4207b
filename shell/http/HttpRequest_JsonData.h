#pragma once
// A POST request whose body is one JSON object, members in the order they were added, sent
// as compact UTF-8 JSON with "Content-Type: application/json;charset=utf-8". The object may
// become absent (SetContent with anything but an object); the body is then the literal null.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Json.h"
#include "shell/http/HttpRequest.h"

namespace Framework {

class HttpRequest_JsonData : public HttpRequest {
public:
    explicit HttpRequest_JsonData(std::string url);

    // Adds one member. A key already present raises engine::ArgumentError and leaves the
    // object as it was; so does adding to an absent object (engine::InvalidOperationError).
    void AddParameter(const std::string& key, engine::Json value);
    // Parses text; a JSON object replaces the current one, anything else (an array, a scalar,
    // text that is not JSON) leaves the object absent.
    void SetContent(std::string_view jsonString);

    Headers GetHeaders() override;
    // Raises engine::FormatError when a text in the object is not valid UTF-8.
    std::optional<engine::Bytes> GetData() override;

    const std::optional<engine::Json>& jsonObject() const { return _jsonObject; }

private:
    std::optional<engine::Json> _jsonObject;
};

}  // namespace Framework
