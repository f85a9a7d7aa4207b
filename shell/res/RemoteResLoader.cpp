#include "shell/res/RemoteResLoader.h"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Texture2D.h"
#include "engine/log/Log.h"
#include "engine/scene/RoutineWait.h"
#include "shell/core/Scheduler.h"
#include "shell/res/FileUtil.h"

namespace Framework {

namespace {

// The addresses named by ExpectAbsent, with their files.
std::map<std::string, std::string>& ExpectedAbsent() {
    static std::map<std::string, std::string> files;
    return files;
}

bool NormallyAbsent(const std::string& url) {
    const auto it = ExpectedAbsent().find(url);
    return it != ExpectedAbsent().end() && !FileUtil::ExistsFile(it->second);
}

const char* TypeName(ResType t) {
    switch (t) {
        case ResType::Bundle: return "Bundle";
        case ResType::Texture: return "Texture";
        case ResType::Text: return "Text";
        case ResType::Template: return "Template";
        case ResType::Material: return "Material";
        case ResType::Bytes: return "Bytes";
        case ResType::AudioClip: return "AudioClip";
        case ResType::VideoClip: return "VideoClip";
    }
    return "?";
}

std::int32_t ClampToInt32(double v) {
    // The negated test also sends NaN to 0. Large values are capped, 3e9 becoming 2147483647,
    // because converting an out-of-range double is undefined.
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

}  // namespace

RemoteResLoader::RemoteResLoader(TovikResource::Ptr resource_) : ResLoader(std::move(resource_)) {}

void RemoteResLoader::OnStart() {
    if (!resource) return;
    const ResType type = resource->resType;
    if (type == ResType::Template || type == ResType::Material || type == ResType::VideoClip) {
        OnFail(std::string(UnsupportedTypeError) + TypeName(type) + ", " + resource->url);
        return;
    }
    Scheduler* scheduler = Scheduler::instance.Get();
    // Checked before anything is registered, so this failure leaves no listener or routine to
    // undo.
    if (!scheduler || !RoutineHost()) {
        OnFail(NoSchedulerError);
        return;
    }
    _loadStartTime = 0.0f;
    lastDownloadSize = 0;
    auto self = std::static_pointer_cast<RemoteResLoader>(shared_from_this());
    // The weak binding does not keep the loader alive; the shared pointer passed to the routine
    // does, for as long as the routine exists.
    scheduler->AddLateFrameListener(1, Scheduler::Listener::BindWeak<&RemoteResLoader::OnTick>(self), 0);
    _percent = 0.0f;
    _routine = scheduler->StartRoutine(RequestRoutine(self));
}

engine::Routine RemoteResLoader::RequestRoutine(std::shared_ptr<RemoteResLoader> self) {
    std::shared_ptr<engine::WebRequest> request;
    std::string setupError;
    try {
        request = std::make_shared<engine::WebRequest>(self->resource ? self->resource->url : std::string(), "GET");
        request->SetTimeout(RequestTimeOutSecond);
        if (self->resource) request->SetMaxBodySize(self->resource->maxBytes);
        request->Send();
    } catch (const std::exception& e) {
        setupError = e.what();
    }
    if (!setupError.empty()) {
        // The handle still completes, so that its requesters hear.
        self->UnregisterTick();
        self->_routine = {};
        self->OnFail(setupError);
        co_return;
    }
    self->_request = request;
    co_await engine::WaitFor(std::static_pointer_cast<const engine::AsyncOperation>(request));
    self->OnRequestDone();
}

void RemoteResLoader::ExpectAbsent(const std::string& url, const std::string& path) { ExpectedAbsent()[url] = path; }

void RemoteResLoader::OnRequestDone() {
    UnregisterTick();
    _routine = {};
    std::shared_ptr<engine::WebRequest> request = _request;
    if (!request) return;
    if (request->result() == engine::WebRequest::Result::Success) {
        Deliver(request);
        request->Dispose();
        _request.reset();
        return;
    }
    std::string errorText = request->error();
    if (errorText.empty()) errorText = "the request failed";
    const std::string line = "<color=red>load " + request->url() + " failed for " + errorText + "</color>";
    if (NormallyAbsent(resource ? resource->url : request->url())) engine::Log::Debug(line);
    else engine::Log::Warning(line);
    request->Dispose();
    _request.reset();
    OnFail(errorText);
}

void RemoteResLoader::Deliver(const std::shared_ptr<engine::WebRequest>& request) {
    if (!resource) return;
    const std::string url = resource->url;
    switch (resource->resType) {
        case ResType::Bundle:
            // A null bundle needs no test here: OnSuccess turns an asset that is not live into
            // AssetNullError. A texture that did not decode is reset below to take the same path.
            OnSuccess(std::static_pointer_cast<engine::Asset>(engine::AssetBundle::LoadFromMemory(request->data(), url)));
            return;
        case ResType::Texture: {
            auto texture = std::make_shared<engine::Texture2D>(2, 2, url);
            if (!texture->LoadImage(request->data())) {
                engine::Log::Warning("RemoteResLoader: " + url + " is not a PNG or JPEG image");
                texture.reset();
            }
            OnSuccess(std::static_pointer_cast<engine::Asset>(texture));
            return;
        }
        case ResType::AudioClip: {
            // The body's own signature decides the decoder (a ".wav" address may serve MPEG
            // audio, and the other way round), not the address.
            std::shared_ptr<engine::AudioClip> clip;
            try {
                clip = engine::AudioClip::Decode(request->data(), url);
            } catch (const std::exception& e) {
                engine::Log::Warning(std::string("RemoteResLoader: ") + e.what());
                // Failing here adds the URL to the message, which the null-asset path of OnSuccess
                // would not.
                OnFail(std::string(AssetNullError) + ": " + url);
                return;
            }
            OnSuccess(std::static_pointer_cast<engine::Asset>(clip));
            return;
        }
        case ResType::Text:
            OnSuccess(std::optional<std::string>(request->text()));
            return;
        case ResType::Bytes:
            OnSuccess(std::optional<engine::Bytes>(request->data()));
            return;
        // OnStart refuses these types before any request is made; they are named here so that the
        // switch covers each type and ends in the same error.
        case ResType::Template:
        case ResType::Material:
        case ResType::VideoClip:
            break;
    }
    OnFail(std::string(UnsupportedTypeError) + TypeName(resource->resType) + ", " + url);
}

void RemoteResLoader::OnTick(float deltaTime) {
    if (!_request) return;
    const std::uint64_t n = _request->uploadedBytes() + _request->downloadedBytes();
    if (n > lastDownloadSize) {
        lastDownloadSize = n;
        _loadStartTime = 0.0f;
        return;
    }
    _loadStartTime += deltaTime;
    // The limit must be exceeded, not just reached: with no new bytes and frames of 0.5 s, 60
    // frames add up to 30 and the 61st ends the load.
    if (_loadStartTime > static_cast<float>(TimeOutSecond)) {
        // Completing the handle can drop the manager's reference, so this one keeps the loader
        // alive until the method returns. OnCancel goes before OnFail to stop the waiting routine,
        // which could otherwise resume and report a second outcome.
        auto keep = shared_from_this();
        isLoading = false;
        OnCancel();
        OnFail(TimeOutError);
    }
}

void RemoteResLoader::UnregisterTick() {
    Scheduler* scheduler = Scheduler::instance.Get();
    if (!scheduler) return;
    // The listener is identified by binding the same method to the same object again, so no token
    // is stored. shared_from_this needs a living shared owner, which rules out a call from the
    // destructor.
    auto self = std::static_pointer_cast<RemoteResLoader>(shared_from_this());
    scheduler->RemoveLateFrameListener(Scheduler::Listener::BindWeak<&RemoteResLoader::OnTick>(self));
}

void RemoteResLoader::OnCancel() {
    UnregisterTick();
    if (!_routine.empty()) {
        // The handle is moved out before StopRoutine, so the member is already empty if stopping
        // leads back here.
        engine::RoutineHandle r = std::move(_routine);
        _routine = {};
        if (engine::Component* host = RoutineHost()) host->StopRoutine(r);
        if (_request) _request->Dispose();
        _request.reset();
    }
}

void RemoteResLoader::Dispose() {
    // The listener goes first, while the loader still has its handle; the base then gives the
    // handle back.
    UnregisterTick();
    ResLoader::Dispose();
}

void RemoteResLoader::GetProgress(std::int32_t& current, std::int32_t& total) {
    if (!_routine.empty() && _request) {
        current = ClampToInt32(static_cast<double>(_request->downloadedBytes()));
        _percent = _request->downloadProgress();
        // The total is estimated from the fraction: 300 bytes at 0.25 give 1200. The test for 0
        // avoids a division by zero.
        total = _percent > 0.0f ? ClampToInt32(std::floor(static_cast<double>(current) / _percent)) : 0;
        return;
    }
    total = 100;
    // Uses the fraction stored by the last call made during the transfer, so 0.25 reports 25 of
    // 100 even if the load has since finished.
    current = static_cast<std::int32_t>(std::floor(_percent * 100.0f));
}

}  // namespace Framework
