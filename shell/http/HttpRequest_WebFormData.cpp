/*
 * Hands fields to the engine's web form and asks that form for headers and body when the request
 * is sent. Both depend on the fields held at that moment, so fields belong in before the request
 * is handed over.
 */
#include "shell/http/HttpRequest_WebFormData.h"

#include <utility>

namespace Framework {

HttpRequest_WebFormData::HttpRequest_WebFormData(std::string url_) : HttpRequest(std::move(url_), HttpRequestType::POST) {}

void HttpRequest_WebFormData::AddParameter(std::string key, std::string value) {
    _formData.AddField(std::move(key), std::move(value));
}

void HttpRequest_WebFormData::AddParameterBytes(std::string key, engine::Bytes value) {
    _formData.AddBinaryData(std::move(key), std::move(value));
}

void HttpRequest_WebFormData::AddFileObject(std::string key, std::string name, engine::Bytes value, std::string mediaType) {
    // The form takes the contents before the file name, the reverse of this method's parameter
    // order.
    _formData.AddBinaryData(std::move(key), std::move(value), std::move(name), std::move(mediaType));
}

HttpRequest::Headers HttpRequest_WebFormData::GetHeaders() {
    Headers headers;
    for (auto& h : _formData.headers()) headers.push_back(std::move(h));
    return headers;
}

std::optional<engine::Bytes> HttpRequest_WebFormData::GetData() { return _formData.data(); }

}  // namespace Framework
