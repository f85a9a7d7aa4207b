#include "shell/http/BindingsHttp.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/WebRequest.h"
#include "engine/script/Class.h"
#include "engine/script/Enum.h"
#include "engine/script/LuaDelegate.h"
#include "shell/http/HttpManager.h"
#include "shell/http/HttpRequest.h"
#include "shell/http/HttpRequest_FormData.h"
#include "shell/http/HttpRequest_JsonData.h"
#include "shell/http/HttpRequest_WebFormData.h"
#include "shell/http/HttpResponse.h"
#include "shell/http/HttpResponse_Json.h"
#include "shell/http/HttpResponse_Lua.h"
#include "shell/http/RemoteFileLoader.h"

namespace Framework {

namespace {

using engine::script::Class;
using engine::script::LuaFunctionRef;
using engine::script::LuaTableRef;

// Scripts read the headers as a map (headers["Content-Type"], headers:iter()).
template <class R>
std::map<std::string, std::string> HeadersOf(R& request) {
    std::map<std::string, std::string> out;
    for (auto& [name, value] : request.GetHeaders()) out.emplace(std::move(name), std::move(value));
    return out;
}

template <class R>
std::optional<engine::Bytes> DataOf(R& request) {
    return request.GetData();
}

// The media type may be left out or nil: "application/octet-stream" is sent then.
void FormAddFileObject(HttpRequest_FormData& request, std::string_view key, std::string_view name,
                       const engine::Bytes& value, std::optional<std::string> mediaType) {
    request.AddFileObject(key, name, value, mediaType.value_or(std::string()));
}

void WebFormAddFileObject(HttpRequest_WebFormData& request, std::string key, std::string name, engine::Bytes value,
                          std::optional<std::string> mediaType) {
    request.AddFileObject(std::move(key), std::move(name), std::move(value), mediaType.value_or(std::string()));
}

using RequestPlain = void (HttpManager::*)(const std::shared_ptr<HttpRequest>&);
using RequestHost = void (HttpManager::*)(const std::shared_ptr<HttpRequest>&, const HttpManager::HostCallback&);
using RequestLua = void (HttpManager::*)(const std::shared_ptr<HttpRequest>&, const LuaFunctionRef&, const LuaTableRef&);

}  // namespace

void BindHttp(engine::script::LuaState& lua) {
    engine::script::Enum<HttpRequestType>(lua, "Framework.HttpRequestType")
        .Value("GET", HttpRequestType::GET)
        .Value("POST", HttpRequestType::POST);

    Class<HttpRequest>(lua, "Framework.HttpRequest")
        .Property("url", &HttpRequest::url)
        .Property("id", &HttpRequest::id)
        .ReadOnly("requestType", &HttpRequest::requestType)
        .Property("TimeOutSecond", &HttpRequest::TimeOutSecond, &HttpRequest::SetTimeOutSecond)
        .Method("GetHeaders", &HeadersOf<HttpRequest>)
        .Method("GetData", &DataOf<HttpRequest>);

    Class<HttpRequest_FormData>(lua, "Framework.HttpRequest_FormData")
        .Base<HttpRequest>()
        .Ctor<std::string>()
        .Method("AddParameter", &HttpRequest_FormData::AddParameter)
        .Method("AddParameterBytes", &HttpRequest_FormData::AddParameterBytes)
        .Method("AddFileObject", &FormAddFileObject)
        .Method("GetHeaders", &HeadersOf<HttpRequest_FormData>)
        .Method("GetData", &DataOf<HttpRequest_FormData>);

    Class<HttpRequest_WebFormData>(lua, "Framework.HttpRequest_WebFormData")
        .Base<HttpRequest>()
        .Ctor<std::string>()
        .Method("AddParameter", &HttpRequest_WebFormData::AddParameter)
        .Method("AddParameterBytes", &HttpRequest_WebFormData::AddParameterBytes)
        .Method("AddFileObject", &WebFormAddFileObject)
        .Method("GetHeaders", &HeadersOf<HttpRequest_WebFormData>)
        .Method("GetData", &DataOf<HttpRequest_WebFormData>);

    Class<HttpRequest_JsonData>(lua, "Framework.HttpRequest_JsonData")
        .Base<HttpRequest>()
        .Ctor<std::string>()
        .Method("SetContent", &HttpRequest_JsonData::SetContent)
        .Method("AddParameter", &HttpRequest_JsonData::AddParameter)
        .Method("GetHeaders", &HeadersOf<HttpRequest_JsonData>)
        .Method("GetData", &DataOf<HttpRequest_JsonData>);

    Class<HttpResponse>(lua, "Framework.HttpResponse")
        .Ctor<>()
        .Ctor<std::int32_t>()
        .Method("SetContent", &HttpResponse::SetContent)
        .Method("SetError", &HttpResponse::SetError)
        .ReadOnly("requestId", &HttpResponse::requestId)
        .ReadOnly("error", &HttpResponse::error);

    Class<HttpResponse_Lua>(lua, "Framework.HttpResponse_Lua")
        .Base<HttpResponse>()
        .Ctor<>()
        .Ctor<std::int32_t>()
        .ReadOnly("text", &HttpResponse_Lua::text)
        .ReadOnly("bytes", &HttpResponse_Lua::bytes)
        .ReadOnly("contentType", &HttpResponse_Lua::contentType);

    Class<HttpResponse_Json>(lua, "Framework.HttpResponse_Json")
        .Base<HttpResponse>()
        .Ctor<>()
        .Ctor<std::int32_t>()
        .ReadOnly("jsonObject", &HttpResponse_Json::jsonObject);

    Class<HttpManager>(lua, "Framework.HttpManager")
        .Ctor<>()
        .StaticProperty("instance", &Singleton<HttpManager>::instance)
        .Method("Dispose", &Singleton<HttpManager>::Dispose)
        .Method("Request", static_cast<RequestPlain>(&HttpManager::Request))
        .Method("Request", static_cast<RequestHost>(&HttpManager::Request))
        .Method("Request", static_cast<RequestLua>(&HttpManager::Request));

    Class<RemoteFileLoader>(lua, "Framework.RemoteFileLoader")
        .Ctor<std::string, LuaFunctionRef, LuaFunctionRef, LuaTableRef>()
        .Method("Load", &RemoteFileLoader::Load)
        .Method("Cancel", &RemoteFileLoader::Cancel);
}

}  // namespace Framework
