/*
 * Drives one transfer with two cooperating parts: a coroutine that sends the web request and waits
 * for it, and a per-frame tick that watches its progress. Whichever ends the run first goes
 * through Answer, which sets _answered, removes the tick and passes the response to the listeners;
 * the flag turns a later answer into a no-op. The two parts share _webRequest and _routine, so a
 * time-out stops the coroutine before it disposes the web request.
 */
#include "shell/http/HttpRequestHandler.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/scene/RoutineWait.h"
#include "engine/scene/SafeCall.h"
#include "shell/core/Scheduler.h"
#include "shell/http/HttpResponse_Lua.h"

namespace Framework {

namespace {

// The identity of a handler's tick listener: equal for the same handler, so that the
// registered listener (which holds the handler) is found by one made for its removal.
class TickIdentity final : public engine::DelegateIdentity {
public:
    explicit TickIdentity(const HttpRequestHandler* handler) : handler_(handler) {}
    // The cast makes an identity of another kind unequal. Only the handler's address is compared;
    // the handler itself is not touched.
    bool Equals(const engine::DelegateIdentity& other) const override {
        const auto* o = dynamic_cast<const TickIdentity*>(&other);
        return o && o->handler_ == handler_;
    }

private:
    const HttpRequestHandler* handler_;
};

}  // namespace

HttpRequestHandler::HttpRequestHandler(std::shared_ptr<HttpRequest> request) : _request(std::move(request)) {
    if (!_request) throw engine::ArgumentError("an HTTP request handler needs a request");
    _timeOutSecond = _request->TimeOutSecond();
}

void HttpRequestHandler::AddListener(engine::script::LuaFunctionRef callback, engine::script::LuaTableRef callObject) {
    _listLuaListeners.push_back(std::make_shared<LuaListener>(std::move(callback), std::move(callObject), engine::ValueList{}));
}

void HttpRequestHandler::AddListener(HostCallback callback) {
    if (callback) _listHostListeners.push_back(std::move(callback));
}

bool HttpRequestHandler::IsRunning() const { return _routine.IsRunning(); }

// The removal form needs just a matching identity, so its callback is empty and it takes no
// ownership of the handler.
FrameCounter::Listener HttpRequestHandler::TickListener(bool holdHandler) {
    auto identity = std::make_shared<const TickIdentity>(this);
    if (!holdHandler) return FrameCounter::Listener::WithIdentity([](float) {}, std::move(identity));
    std::shared_ptr<HttpRequestHandler> self = shared_from_this();
    return FrameCounter::Listener::WithIdentity([self](float deltaTime) { self->OnTick(deltaTime); }, std::move(identity));
}

// The flag makes a repeated call harmless, and the Scheduler is looked up again because it may
// have gone since Handle.
void HttpRequestHandler::RemoveTick() {
    if (!_tickRegistered) return;
    _tickRegistered = false;
    if (Scheduler* s = _scheduler.Get()) s->RemoveLateFrameListener(TickListener(false));
}

void HttpRequestHandler::StopRoutine() {
    engine::RoutineHandle routine = std::exchange(_routine, {});
    if (Scheduler* s = _scheduler.Get(); s && routine.IsRunning()) s->StopRoutine(routine);
}

// The field is emptied before Dispose, so a second call finds nothing to dispose.
void HttpRequestHandler::ReleaseWebRequest() {
    if (std::shared_ptr<engine::WebRequest> web = std::exchange(_webRequest, nullptr)) web->Dispose();
}

std::shared_ptr<HttpResponse> HttpRequestHandler::FailureResponse() const {
    auto response = std::make_shared<HttpResponse_Lua>(_request->id);
    response->SetError(HttpResponse::NetworkError);
    return response;
}

void HttpRequestHandler::Handle() {
    if (_handled) throw engine::InvalidOperationError("an HTTP request handler runs only once");
    _handled = true;
    _loadTime = 0.0f;
    // Holds this handler until the end of Handle, whatever the callbacks do.
    std::shared_ptr<HttpRequestHandler> self = shared_from_this();

    Scheduler* scheduler = Scheduler::instance.Get();
    if (!scheduler || !scheduler->isActiveAndEnabled()) {
        engine::Log::Error("HTTP request " + std::to_string(_request->id) +
                           " cannot run: there is no active Scheduler to run it on");
        Answer(FailureResponse());
        return;
    }
    _scheduler = Scheduler::instance;
    // The tick is registered before the routine starts, because the routine may answer inside
    // StartRoutine and Answer must then find the tick to remove.
    scheduler->AddLateFrameListener(1, TickListener(true), 0);
    _tickRegistered = true;

    engine::RoutineHandle routine = scheduler->StartRoutine(StartRequest());
    // A run that has already answered keeps no handle, so IsRunning does not refer to a finished
    // routine.
    if (!_answered) _routine = routine;
    if (!_routineEntered && !_answered) {
        // The routine could not start (the engine has logged why).
        Answer(FailureResponse());
    }
}

engine::Routine HttpRequestHandler::StartRequest() {
    // Lives in the coroutine frame and keeps the handler alive while the routine is suspended.
    std::shared_ptr<HttpRequestHandler> self = shared_from_this();
    _routineEntered = true;

    auto web = std::make_shared<engine::WebRequest>(_request->url, _request->requestType() == HttpRequestType::GET ? "GET" : "POST");
    bool ready = false;
    try {
        web->SetDownloadBuffer(true);
        if (_request->requestType() == HttpRequestType::POST) {
            std::optional<engine::Bytes> body = _request->GetData();
            // A POST without a body uploads zero bytes.
            web->SetUploadBody(body ? std::move(*body) : engine::Bytes{});
            for (const auto& [name, value] : _request->GetHeaders()) web->SetRequestHeader(name, value);
        }
        ready = true;
    } catch (const std::exception& e) {
        engine::Log::Error("HTTP request " + std::to_string(_request->id) + " cannot be sent: " + engine::DescribeException(e));
    }
    // The failure is answered outside the catch block, so the listeners run after the caught
    // exception has been dealt with.
    if (!ready) {
        _routine = {};
        Answer(FailureResponse());
        co_return;
    }

    _webRequest = web;
    web->Send();
    co_await engine::WaitFor(std::shared_ptr<const engine::AsyncOperation>(web));

    // Cleared before the answer, so a listener asking IsRunning does not see this run as still
    // going.
    _routine = {};
    auto response = std::make_shared<HttpResponse_Lua>(_request->id);
    response->SetContent(*web);
    // Must follow SetContent, which still reads the web request that this disposes.
    ReleaseWebRequest();
    Answer(response);
}

// Measures progress in windows rather than total duration, so a long transfer survives as long as
// it keeps moving. The comparison is strict: with a time-out of 3, a window at exactly 3.0 seconds
// is not checked yet.
void HttpRequestHandler::OnTick(float deltaTime) {
    if (_answered) return;
    _loadTime += deltaTime;
    if (!(_loadTime > static_cast<float>(_timeOutSecond))) return;
    const std::uint64_t moved = _webRequest ? _webRequest->uploadedBytes() + _webRequest->downloadedBytes() : 0;
    const std::uint64_t required = static_cast<std::uint64_t>(minDownloadSpeed) * static_cast<std::uint64_t>(_timeOutSecond);
    // With a time-out of 3 the window needs 51200 * 3 = 153600 bytes. If 200000 have moved in
    // total by the first check, that becomes the new baseline and the next check needs 353600.
    // With a time-out of 0 the requirement is 0, which any unsigned difference meets.
    if (moved - lastDownloadSize >= required) {
        lastDownloadSize = moved;
        _loadTime = 0.0f;
        return;
    }
    OnTimeOut();
}

// The routine is stopped first so that it cannot resume and read the disposed web request.
void HttpRequestHandler::OnTimeOut() {
    if (_answered) return;
    StopRoutine();
    ReleaseWebRequest();
    Answer(FailureResponse());
}

void HttpRequestHandler::Answer(const std::shared_ptr<HttpResponse>& response) {
    if (_answered) return;
    // Set before the listeners run, so a time-out or another answer triggered from a callback
    // returns at once.
    _answered = true;
    // The tick goes first, so that a callback that raises cannot leave it registered.
    RemoveTick();
    InvokeListener(response);
}

// The lists are moved into locals, so callbacks can change the members without disturbing the
// loops. If a Lua listener and a host callback both raise, the Lua error is rethrown at the end
// and the host one is only logged.
void HttpRequestHandler::InvokeListener(const std::shared_ptr<HttpResponse>& response) {
    std::vector<std::shared_ptr<LuaListener>> lua = std::exchange(_listLuaListeners, {});
    std::vector<HostCallback> host = std::exchange(_listHostListeners, {});
    std::exception_ptr first;
    auto call = [&](auto&& f) {
        try {
            f();
        } catch (...) {
            if (!first) first = std::current_exception();
            else engine::LogCurrentException();
        }
    };
    for (const auto& listener : lua) call([&] { listener->Invoke(response); });
    for (const auto& callback : host) call([&] { callback(response); });
    if (first) std::rethrow_exception(first);
}

}  // namespace Framework
