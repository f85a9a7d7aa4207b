/*
 * Runs one download as a routine that keeps its loader alive, then reports to script callbacks.
 * Load starts WebLoad on the Scheduler, WebLoad sends the request and waits for it, and
 * InvokeCallback picks the callback by the error text. The callbacks are dropped after the report,
 * even if one throws, and also by Cancel, so they serve a single download.
 */
#include "shell/http/RemoteFileLoader.h"

#include <exception>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/net/WebRequest.h"
#include "engine/scene/RoutineWait.h"
#include "shell/core/Scheduler.h"

namespace Framework {

RemoteFileLoader::RemoteFileLoader(std::string url, engine::script::LuaFunctionRef completeCallback,
                                   engine::script::LuaFunctionRef failCallback, engine::script::LuaTableRef callObject)
    : _url(std::move(url)),
      _completeCallback(std::move(completeCallback)),
      _failCallback(std::move(failCallback)),
      _callObject(std::move(callObject)) {}

void RemoteFileLoader::Load() {
    if (_routine.IsRunning()) throw engine::InvalidOperationError("this RemoteFileLoader is already loading " + _url);
    // WebLoad calls shared_from_this, which throws when no shared_ptr owns the loader.
    if (weak_from_this().expired())
        throw engine::InvalidOperationError("a RemoteFileLoader must be owned by a std::shared_ptr to load");
    Scheduler* scheduler = Scheduler::instance.Get();
    if (!scheduler || !scheduler->isActiveAndEnabled())
        throw engine::InvalidOperationError("there is no active Scheduler to run the download of " + _url + " on");
    _scheduler = Scheduler::instance;
    engine::RoutineHandle routine = scheduler->StartRoutine(WebLoad());
    // WebLoad empties _webRequest when its wait is over. If that already happened inside
    // StartRoutine, the handle is stale and must not be stored.
    if (_webRequest) _routine = routine;
}

engine::Routine RemoteFileLoader::WebLoad() {
    std::shared_ptr<RemoteFileLoader> self = shared_from_this();
    auto web = std::make_shared<engine::WebRequest>(_url, "GET");
    web->SetTimeout(TimeOutSecond);
    web->SetDownloadBuffer(true);
    _webRequest = web;
    web->Send();
    co_await engine::WaitFor(std::shared_ptr<const engine::AsyncOperation>(web));

    // Both members are emptied before the callback runs, so a callback that calls Cancel neither
    // stops the routine it runs in nor disposes of the request still being read.
    _routine = {};
    std::shared_ptr<engine::WebRequest> request = std::exchange(_webRequest, nullptr);
    try {
        InvokeCallback(*request);
    } catch (...) {
        request->Dispose();
        ClearCallbacks();
        throw;
    }
    request->Dispose();
    ClearCallbacks();
}

void RemoteFileLoader::Cancel() {
    // The routine is stopped before the request is aborted, so the abort cannot wake it and lead
    // to a callback.
    engine::RoutineHandle routine = std::exchange(_routine, {});
    if (Scheduler* s = _scheduler.Get(); s && routine.IsRunning()) s->StopRoutine(routine);
    if (std::shared_ptr<engine::WebRequest> web = std::exchange(_webRequest, nullptr)) {
        web->Abort();
        web->Dispose();
    }
    ClearCallbacks();
}

void RemoteFileLoader::ClearCallbacks() {
    _completeCallback = {};
    _failCallback = {};
    _callObject = {};
}

void RemoteFileLoader::InvokeCallback(const engine::WebRequest& webRequest) {
    // Copies: a callback may cancel or clear the loader while it runs.
    const engine::script::LuaTableRef callObject = _callObject;
    // An empty error text means success.
    if (webRequest.error().empty()) {
        if (engine::script::LuaFunctionRef complete = _completeCallback) complete.Call(callObject, webRequest.data());
    } else if (engine::script::LuaFunctionRef fail = _failCallback) {
        fail.Call(callObject, webRequest.error());
    }
}

}  // namespace Framework
