#pragma once
// Loads every Remote handle (address = URL, also "file:" URLs and plain paths) with a GET web
// request, and delivers the body by the handle's type: a Bundle is opened from the downloaded
// bytes, a Texture decoded from PNG or JPEG, an AudioClip decoded by the body's own signature
// (WAV, MPEG audio or Ogg, whatever the URL's extension says; a body that is none of them, or
// does not decode, fails with "Resource asset is null: " and the URL), Text as UTF-8 text, and
// anything else of type Bytes as bytes. Templates, materials and video clips cannot be made
// from downloaded data: such a handle fails at once with UnsupportedTypeError.
//
// Two time limits work together: the request's own time-out of RequestTimeOutSecond for the
// whole transfer, and the idle limit TimeOutSecond: a late-phase frame listener adds the real
// seconds of every frame without transfer progress in either direction, and abandons the
// request ("网络连接超时") once they exceed it.
//
// A failed load is logged as a warning. Files of the data folder that a healthy first start
// does not have yet (the local version record, the local add-on list) are named by their
// readers with ExpectAbsent: while such a file does not exist, its failed load is logged with
// the same text as a debug line instead (engine::Log::Debug), and fails as every load does.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/net/WebRequest.h"
#include "engine/scene/RoutineHandle.h"
#include "shell/res/ResLoader.h"

namespace Framework {

class RemoteResLoader : public ResLoader {
public:
    static constexpr int TimeOutSecond = 30;
    static constexpr int RequestTimeOutSecond = 300;
    static constexpr const char* TimeOutError = "网络连接超时";
    static constexpr const char* UnsupportedTypeError = "a remote resource of this type cannot be loaded: ";

    explicit RemoteResLoader(TovikResource::Ptr resource);

    // The load of url reads the file at path, which a first start does not have yet.
    static void ExpectAbsent(const std::string& url, const std::string& path);

    void OnStart() override;
    void OnCancel() override;
    void Dispose() override;
    // While the request runs: current = bytes received, total = current over the download
    // fraction (0 while the fraction is 0). Afterwards: total 100, current the last fraction
    // read here times 100.
    void GetProgress(std::int32_t& current, std::int32_t& total) override;

    void OnTick(float deltaTime);

    // Bytes sent plus received at the last observed progress.
    std::uint64_t lastDownloadSize = 0;

private:
    void UnregisterTick();
    void OnRequestDone();
    void Deliver(const std::shared_ptr<engine::WebRequest>& request);
    static engine::Routine RequestRoutine(std::shared_ptr<RemoteResLoader> self);

    float _loadStartTime = 0.0f;  // idle seconds since the last progress
    std::shared_ptr<engine::WebRequest> _request;
    engine::RoutineHandle _routine;
    float _percent = 0.0f;
};

}  // namespace Framework
