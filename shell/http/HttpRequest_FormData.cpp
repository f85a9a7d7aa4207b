/*
 * Collects parts in one multipart form and reads both the header and the body from it. The
 * boundary announced in Content-Type has to be the one that separates the parts, so both must come
 * from the same _formData.
 */
#include "shell/http/HttpRequest_FormData.h"

#include <utility>

namespace Framework {

HttpRequest_FormData::HttpRequest_FormData(std::string url_) : HttpRequest(std::move(url_), HttpRequestType::POST) {}

void HttpRequest_FormData::AddParameter(std::string_view key, std::string_view value) { _formData.AddParameter(key, value); }

void HttpRequest_FormData::AddParameterBytes(std::string_view key, const engine::Bytes& value) {
    _formData.AddParameter(key, value, 0);
}

void HttpRequest_FormData::AddFileObject(std::string_view key, std::string_view name, const engine::Bytes& value,
                                         std::string_view mediaType) {
    // The range from 0 to the full size takes in the whole value.
    _formData.AddFileObject(key, name, value, 0, static_cast<std::int32_t>(value.size()), mediaType);
}

HttpRequest::Headers HttpRequest_FormData::GetHeaders() {
    return {{"Content-Type", "multipart/form-data;boundary=" + _formData.Boundary()}};
}

std::optional<engine::Bytes> HttpRequest_FormData::GetData() { return _formData.GetSendBody(); }

}  // namespace Framework
