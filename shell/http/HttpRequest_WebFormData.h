#pragma once
// A POST request whose body is an engine web form: URL-encoded while it holds only text
// fields, multipart with the encoder's own quoted boundary once it holds binary data. Headers
// and body are the encoder's own.
#include <string>
#include <string_view>

#include "engine/net/WebForm.h"
#include "shell/http/HttpRequest.h"

namespace Framework {

class HttpRequest_WebFormData : public HttpRequest {
public:
    explicit HttpRequest_WebFormData(std::string url);

    void AddParameter(std::string key, std::string value);
    void AddParameterBytes(std::string key, engine::Bytes value);
    // A binary field with a file name and a media type (empty: "application/octet-stream").
    void AddFileObject(std::string key, std::string name, engine::Bytes value, std::string mediaType);

    Headers GetHeaders() override;
    std::optional<engine::Bytes> GetData() override;

    const engine::WebForm& formData() const { return _formData; }

private:
    engine::WebForm _formData;
};

}  // namespace Framework
