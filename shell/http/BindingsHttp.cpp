/*
 * Registers the HTTP layer with a Lua state: scripts build a request, hand it to HttpManager with
 * or without a callback, and read the outcome from a response object. The request and response
 * families each have a base class that is registered before the classes derived from it. Adapter
 * functions reshape what scripts see, turning headers into a map and letting a file's media type
 * be left out.
 */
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
    // The map orders headers by name and compares names case-sensitively, so "Content-Type" and
    // "content-type" are separate keys. On a repeated name emplace keeps the first value: X=1
    // followed by X=2 yields X=1.
    std::map<std::string, std::string> out;
    // Names and values are moved out of what GetHeaders yields, so that result must not be storage
    // the request still needs.
    for (auto& [name, value] : request.GetHeaders()) out.emplace(std::move(name), std::move(value));
    return out;
}

// Instantiated for the base and for each concrete request class, so that every class is bound with
// its own type as receiver. The optional result can express absent data separately from empty
// bytes.
template <class R>
std::optional<engine::Bytes> DataOf(R& request) {
    return request.GetData();
}

// The media type may be left out or nil: "application/octet-stream" is sent then.
void FormAddFileObject(HttpRequest_FormData& request, std::string_view key, std::string_view name,
                       const engine::Bytes& value, std::optional<std::string> mediaType) {
    // An absent type is passed on as an empty string. That temporary lives until the call ends, so
    // a view of it must not be kept longer.
    request.AddFileObject(key, name, value, mediaType.value_or(std::string()));
}

// The web form counterpart takes its arguments by value and moves them on, which avoids a second
// copy of the file's bytes at this call. A missing media type is again handed over as an empty
// string.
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

    // No constructor is registered for the base, so scripts create one of the derived requests
    // below. The request type is read-only, while url, id and the timeout are bound as properties.
    Class<HttpRequest>(lua, "Framework.HttpRequest")
        .Property<&HttpRequest::url>("url")
        .Property<&HttpRequest::id>("id")
        .ReadOnly<&HttpRequest::requestType>("requestType")
        .Property<&HttpRequest::TimeOutSecond, &HttpRequest::SetTimeOutSecond>("TimeOutSecond")
        .Method<&HeadersOf<HttpRequest>>("GetHeaders")
        .Method<&DataOf<HttpRequest>>("GetData");

    // GetHeaders and GetData are registered again for the derived type, so that the call goes
    // through this class's own members and not the adapters made for HttpRequest. Text and byte
    // parameters have separate script names, which leaves the choice to the caller instead of to
    // overload selection.
    Class<HttpRequest_FormData>(lua, "Framework.HttpRequest_FormData")
        .Base<HttpRequest>()
        .Ctor<std::string>()
        .Method<&HttpRequest_FormData::AddParameter>("AddParameter")
        .Method<&HttpRequest_FormData::AddParameterBytes>("AddParameterBytes")
        .Method<&FormAddFileObject>("AddFileObject")
        .Method<&HeadersOf<HttpRequest_FormData>>("GetHeaders")
        .Method<&DataOf<HttpRequest_FormData>>("GetData");

    Class<HttpRequest_WebFormData>(lua, "Framework.HttpRequest_WebFormData")
        .Base<HttpRequest>()
        .Ctor<std::string>()
        .Method<&HttpRequest_WebFormData::AddParameter>("AddParameter")
        .Method<&HttpRequest_WebFormData::AddParameterBytes>("AddParameterBytes")
        .Method<&WebFormAddFileObject>("AddFileObject")
        .Method<&HeadersOf<HttpRequest_WebFormData>>("GetHeaders")
        .Method<&DataOf<HttpRequest_WebFormData>>("GetData");

    // Unlike the two form requests, this one offers scripts neither byte parameters nor file
    // objects.
    Class<HttpRequest_JsonData>(lua, "Framework.HttpRequest_JsonData")
        .Base<HttpRequest>()
        .Ctor<std::string>()
        .Method<&HttpRequest_JsonData::SetContent>("SetContent")
        .Method<&HttpRequest_JsonData::AddParameter>("AddParameter")
        .Method<&HeadersOf<HttpRequest_JsonData>>("GetHeaders")
        .Method<&DataOf<HttpRequest_JsonData>>("GetData");

    // Scripts can construct a response and fill it through SetContent and SetError; requestId and
    // error themselves cannot be assigned.
    Class<HttpResponse>(lua, "Framework.HttpResponse")
        .Ctor<>()
        .Ctor<std::int32_t>()
        .Method<&HttpResponse::SetContent>("SetContent")
        .Method<&HttpResponse::SetError>("SetError")
        .ReadOnly<&HttpResponse::requestId>("requestId")
        .ReadOnly<&HttpResponse::error>("error");

    // Adds read-only views of the content; filling the response goes through the methods
    // registered on the base.
    Class<HttpResponse_Lua>(lua, "Framework.HttpResponse_Lua")
        .Base<HttpResponse>()
        .Ctor<>()
        .Ctor<std::int32_t>()
        .ReadOnly<&HttpResponse_Lua::text>("text")
        .ReadOnly<&HttpResponse_Lua::bytes>("bytes")
        .ReadOnly<&HttpResponse_Lua::contentType>("contentType");

    Class<HttpResponse_Json>(lua, "Framework.HttpResponse_Json")
        .Base<HttpResponse>()
        .Ctor<>()
        .Ctor<std::int32_t>()
        .ReadOnly<&HttpResponse_Json::jsonObject>("jsonObject");

    // The instance property has no setter, and reading it creates the manager when none is stored,
    // including after a Dispose. An object made with the constructor is separate from that stored
    // one, and Singleton's Dispose leaves the stored one in place when called on another object.
    // The three Request forms take no callback, a host callback, or a Lua function with its call
    // object.
    Class<HttpManager>(lua, "Framework.HttpManager")
        .Ctor<>()
        .StaticProperty<&Singleton<HttpManager>::instance>("instance")
        .Method<&Singleton<HttpManager>::Dispose>("Dispose")
        .Method<static_cast<RequestPlain>(&HttpManager::Request)>("Request")
        .Method<static_cast<RequestHost>(&HttpManager::Request)>("Request")
        .Method<static_cast<RequestLua>(&HttpManager::Request)>("Request");

    // Both Lua functions come before the single table in the constructor. They have the same type,
    // so swapping them is not caught by argument types.
    Class<RemoteFileLoader>(lua, "Framework.RemoteFileLoader")
        .Ctor<std::string, LuaFunctionRef, LuaFunctionRef, LuaTableRef>()
        .Method<&RemoteFileLoader::Load>("Load")
        .Method<&RemoteFileLoader::Cancel>("Cancel");
}

}  // namespace Framework
