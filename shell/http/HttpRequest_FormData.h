#pragma once
// A POST request whose body is a multipart/form-data form (MultipartFormData, UTF-8). The
// header carries the form's boundary as "multipart/form-data;boundary=<boundary>".
#include <string>
#include <string_view>

#include "shell/http/HttpRequest.h"
#include "shell/http/MultipartFormData.h"

namespace Framework {

class HttpRequest_FormData : public HttpRequest {
public:
    explicit HttpRequest_FormData(std::string url);

    // A text part with the UTF-8 bytes of value.
    void AddParameter(std::string_view key, std::string_view value);
    // A part with the raw bytes of value.
    void AddParameterBytes(std::string_view key, const engine::Bytes& value);
    // A file part named name holding all of value; an empty media type is sent as
    // "application/octet-stream". A name holding \ / ? or " raises engine::ArgumentError.
    void AddFileObject(std::string_view key, std::string_view name, const engine::Bytes& value,
                       std::string_view mediaType);

    Headers GetHeaders() override;
    // The form as sent, closing delimiter included; the form itself stays open for more parts.
    std::optional<engine::Bytes> GetData() override;

    MultipartFormData& formData() { return _formData; }

private:
    MultipartFormData _formData;
};

}  // namespace Framework
