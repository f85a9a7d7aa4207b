#pragma once
// The entry point of the HTTP client: each Request runs a new HttpRequestHandler for the
// request and answers through the given callback with exactly one response (its requestId is
// the request's id). The manager keeps no state of its own, and no handler.
#include <memory>

#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/core/Singleton.h"
#include "shell/http/HttpRequest.h"
#include "shell/http/HttpRequestHandler.h"

namespace Framework {

class HttpManager : public Singleton<HttpManager> {
public:
    using HostCallback = HttpRequestHandler::HostCallback;

    HttpManager() = default;

    // Each form raises engine::ArgumentError for a null request.
    // Runs the request; nobody hears the answer.
    void Request(const std::shared_ptr<HttpRequest>& request);
    // Runs the request and calls callback with its response.
    void Request(const std::shared_ptr<HttpRequest>& request, const HostCallback& callback);
    // Runs the request and calls callback as function(callObject, response), or as
    // function(response) when callObject is absent.
    void Request(const std::shared_ptr<HttpRequest>& request, const engine::script::LuaFunctionRef& callback,
                 const engine::script::LuaTableRef& callObject);
};

}  // namespace Framework
