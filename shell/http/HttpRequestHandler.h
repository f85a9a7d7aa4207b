#pragma once
// Runs one request and answers it exactly once.
//
// Handle() registers OnTick as a late-frame listener of the Scheduler and starts the routine
// StartRequest on the Scheduler component. The routine sends the web request, waits across
// frames until it has finished and delivers an HttpResponse_Lua filled from it. The tick keeps
// a stall window: once more than TimeOutSecond seconds have passed in the window, a transfer
// that has moved (uploaded plus downloaded) at least 51,200 bytes per second of the window
// since the last check starts a new window; one that has moved less is abandoned and answered
// with "网络异常". TimeOutSecond 0 never abandons a request.
//
// Delivery calls the Lua listeners, then the host callbacks, each once, and empties both
// lists before the first call. An error raised by one callback does not keep the others from
// their answer: every callback is called, and the first error is raised to the caller (the
// routine runner or the Scheduler, which log it) afterwards.
//
// The routine and the tick registration hold the handler (a std::shared_ptr); once it has
// answered, neither does, so the handler goes away with its last outside owner.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Routine.h"
#include "engine/scene/RoutineHandle.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/core/FrameCounter.h"
#include "shell/http/HttpRequest.h"
#include "shell/http/HttpResponse.h"
#include "shell/lua/LuaListener.h"

namespace engine {
class WebRequest;
}

namespace Framework {

class Scheduler;

class HttpRequestHandler : public std::enable_shared_from_this<HttpRequestHandler> {
public:
    using HostCallback = engine::Delegate<void(std::shared_ptr<HttpResponse>)>;

    // Bytes per second a transfer must keep up to outlive its time-out window.
    static constexpr std::uint32_t minDownloadSpeed = 51200;

    // Copies the request's TimeOutSecond. Raises engine::ArgumentError for a null request.
    explicit HttpRequestHandler(std::shared_ptr<HttpRequest> request);
    HttpRequestHandler(const HttpRequestHandler&) = delete;
    HttpRequestHandler& operator=(const HttpRequestHandler&) = delete;

    void AddListener(engine::script::LuaFunctionRef callback, engine::script::LuaTableRef callObject);
    // An empty delegate is ignored.
    void AddListener(HostCallback callback);

    // Starts the run; the handler must be owned by a std::shared_ptr. Without a live Scheduler
    // the request is answered at once with "网络异常" (and the fault is logged). A handler runs
    // once: a second Handle raises engine::InvalidOperationError.
    void Handle();
    // The routine of the run: sends the web request and answers when it has finished.
    engine::Routine StartRequest();
    // Calls every Lua listener, then every host callback, with response.
    void InvokeListener(const std::shared_ptr<HttpResponse>& response);
    // The late-frame stall check; deltaTime is the real time since the previous call.
    void OnTick(float deltaTime);
    // Abandons the transfer and answers "网络异常".
    void OnTimeOut();

    const std::shared_ptr<HttpRequest>& request() const { return _request; }
    std::int32_t timeOutSecond() const { return _timeOutSecond; }
    float loadTime() const { return _loadTime; }
    std::uint64_t LastDownloadSize() const { return lastDownloadSize; }
    // The web request while the transfer runs (its byte counters move as bytes arrive).
    const std::shared_ptr<engine::WebRequest>& webRequest() const { return _webRequest; }
    bool IsRunning() const;
    bool IsAnswered() const { return _answered; }
    std::size_t LuaListenerCount() const { return _listLuaListeners.size(); }
    std::size_t HostListenerCount() const { return _listHostListeners.size(); }

private:
    // The tick listener of this handler; the registered one holds the handler.
    FrameCounter::Listener TickListener(bool holdHandler);
    void RemoveTick();
    void StopRoutine();
    void ReleaseWebRequest();
    void Answer(const std::shared_ptr<HttpResponse>& response);
    std::shared_ptr<HttpResponse> FailureResponse() const;

    std::shared_ptr<HttpRequest> _request;
    std::vector<std::shared_ptr<LuaListener>> _listLuaListeners;
    std::vector<HostCallback> _listHostListeners;
    std::shared_ptr<engine::WebRequest> _webRequest;
    float _loadTime = 0.0f;
    engine::RoutineHandle _routine;
    std::int32_t _timeOutSecond;
    std::uint64_t lastDownloadSize = 0;

    engine::Ref<Scheduler> _scheduler;
    bool _handled = false;
    bool _routineEntered = false;
    bool _tickRegistered = false;
    bool _answered = false;
};

}  // namespace Framework
