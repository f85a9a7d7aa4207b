/*
 * Keeps the body as an optional JSON object that starts out empty, so a request without members
 * sends {} while an absent object sends null. Text is produced only when GetData is called, so
 * members added before then are included.
 */
#include "shell/http/HttpRequest_JsonData.h"

#include <utility>

#include "engine/core/Errors.h"

namespace Framework {

HttpRequest_JsonData::HttpRequest_JsonData(std::string url_)
    : HttpRequest(std::move(url_), HttpRequestType::POST), _jsonObject(engine::Json::object()) {}

void HttpRequest_JsonData::AddParameter(const std::string& key, engine::Json value) {
    if (!_jsonObject)
        throw engine::InvalidOperationError("cannot add \"" + key + "\": the JSON body is absent (it was set to a non-object)");
    // Checked before the assignment, because operator[] would let the new value replace the
    // existing member.
    if (_jsonObject->contains(key))
        throw engine::ArgumentError("An item with the same key has already been added. Key: " + key);
    (*_jsonObject)[key] = std::move(value);
}

void HttpRequest_JsonData::SetContent(std::string_view jsonString) {
    engine::Json parsed = engine::ParseJson(jsonString);
    if (parsed.is_object()) _jsonObject = std::move(parsed);
    else _jsonObject.reset();
}

HttpRequest::Headers HttpRequest_JsonData::GetHeaders() { return {{"Content-Type", "application/json;charset=utf-8"}}; }

std::optional<engine::Bytes> HttpRequest_JsonData::GetData() {
    if (!_jsonObject) return engine::ToBytes("null");
    try {
        return engine::ToBytes(_jsonObject->dump());
    } catch (const engine::Json::exception& e) {
        // Turns the JSON library's exception into the engine's own error type, which keeps its
        // message.
        throw engine::FormatError(std::string("the JSON body cannot be written: ") + e.what());
    }
}

}  // namespace Framework
