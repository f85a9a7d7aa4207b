/*
 * Wraps a request in a fresh handler and starts it. A listener has to be attached before Handle,
 * because Handle can answer before it returns and an answer empties the listener lists. The local
 * pointer may then go: a run still in progress holds its own handler.
 */
#include "shell/http/HttpManager.h"

namespace Framework {

void HttpManager::Request(const std::shared_ptr<HttpRequest>& request) {
    auto handler = std::make_shared<HttpRequestHandler>(request);
    handler->Handle();
}

void HttpManager::Request(const std::shared_ptr<HttpRequest>& request, const HostCallback& callback) {
    auto handler = std::make_shared<HttpRequestHandler>(request);
    handler->AddListener(callback);
    handler->Handle();
}

void HttpManager::Request(const std::shared_ptr<HttpRequest>& request, const engine::script::LuaFunctionRef& callback,
                          const engine::script::LuaTableRef& callObject) {
    auto handler = std::make_shared<HttpRequestHandler>(request);
    handler->AddListener(callback, callObject);
    handler->Handle();
}

}  // namespace Framework
