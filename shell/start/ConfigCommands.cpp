#include "shell/start/ConfigCommands.h"

#include <cmath>
#include <exception>
#include <limits>

#include "engine/core/Json.h"
#include "engine/log/Log.h"
#include "shell/core/Scheduler.h"
#include "shell/http/HttpManager.h"
#include "shell/http/HttpRequest_JsonData.h"
#include "shell/http/HttpResponse_Lua.h"
#include "shell/res/FileUtil.h"
#include "shell/res/ResManager.h"
#include "shell/core/Config.h"
#include "shell/core/Network.h"

namespace ResUpdate {

using Framework::ResStorageType;
using Framework::TovikResource;
using Core::Config;

namespace {

std::string TextOf(const TovikResource::Ptr& resource) {
    if (!resource || resource->HasError()) return {};
    if (const auto& text = resource->GetText()) return *text;
    if (const auto& bytes = resource->GetBytes()) return std::string(bytes->begin(), bytes->end());
    return {};
}

std::string ErrorOf(const TovikResource::Ptr& resource) {
    if (!resource) return "no resource";
    return resource->error.value_or("");
}

}  // namespace

// ---- InitConfigCommand ----

void InitConfigCommand::StartCommand() {
    _urlConfig = Framework::FileUtil::GetFileUrl("config.txt");
    _urlChannelConfig = Framework::FileUtil::GetFileUrl("channel.txt");
    _configApplied = false;
    _channelResource.reset();
    _channelArrived = false;
    // Both files are read side by side; the channel is applied only after "config.txt", whose
    // "url" object it adds to. Either callback may run within its Load (a cached handle).
    Framework::ResManager::instance()->Load(
        _urlConfig, ResStorageType::Remote, TovikResource::Callback::Bind<&InitConfigCommand::OnConfigLoaded>(this));
    Framework::ResManager::instance()->Load(
        _urlChannelConfig, ResStorageType::Remote,
        TovikResource::Callback::Bind<&InitConfigCommand::OnChannelLoaded>(this));
}

void InitConfigCommand::OnConfigLoaded(const TovikResource::Ptr& resource) {
    if (!resource || resource->HasError()) {
        engine::Log::Warning("config.txt could not be read (" + ErrorOf(resource) + "): the built-in configuration stays");
    } else {
        try {
            Config::Decode(TextOf(resource));
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("config.txt is not a valid configuration: ") + e.what());
        }
    }
    _configApplied = true;
    if (LocalConfigRead) LocalConfigRead();
    if (_channelArrived) ApplyChannel();
}

void InitConfigCommand::OnChannelLoaded(const TovikResource::Ptr& resource) {
    _channelResource = resource;
    _channelArrived = true;
    if (_configApplied) ApplyChannel();
}

void InitConfigCommand::ApplyChannel() {
    TovikResource::Ptr resource = std::move(_channelResource);
    _channelResource.reset();
    _channelArrived = false;
    if (!resource || resource->HasError()) {
        engine::Log::Warning("channel.txt could not be read (" + ErrorOf(resource) + "): no channel settings");
    } else {
        try {
            Config::DecodeChannel(TextOf(resource));
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("channel.txt is not a valid channel configuration: ") + e.what());
        }
    }
    OnCompleted(Status::Success);
}

// ---- CheckIsInAuditCommand ----

std::string CheckIsInAuditCommand::StatusUrl() {
    std::string pattern = UrlAuditStatus;
    if (pattern.empty()) {
        std::string server;
        try {
            server = Config::GetHttpServer(ServerKey);
        } catch (const std::exception&) {
            return {};
        }
        if (server.empty()) return {};
        while (!server.empty() && server.back() == '/') server.pop_back();
        pattern = server + StatusPath;
    }
    std::string url;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 3, "{0}") == 0) {
            url += Config::AppVersion;
            i += 2;
        } else {
            url += pattern[i];
        }
    }
    return url;
}

void CheckIsInAuditCommand::StartCommand() {
    std::string url = StatusUrl();
    if (url.empty()) {
        engine::Log::Warning(std::string("no store-review status server (\"") + ServerKey +
                             "\" in the configuration): the review flag stays as it is");
        OnCompleted(Status::Success);
        return;
    }
    url += "?" + Framework::Network::LocalTicksText();
    Framework::ResManager::instance()->Load(url, ResStorageType::Remote,
                                            TovikResource::Callback::Bind<&CheckIsInAuditCommand::OnLoaded>(this));
}

void CheckIsInAuditCommand::OnLoaded(const TovikResource::Ptr& resource) {
    if (resource && !resource->HasError()) {
        engine::Json answer = engine::ParseJson(TextOf(resource));
        bool read = false;
        if (answer.is_object() && answer.contains("status")) {
            try {
                Config::IsInAudit = std::stoi(engine::JsonText(answer["status"])) == 1;
                read = true;
            } catch (const std::exception&) {
            }
        }
        if (!read) engine::Log::Warning("the store-review status is not an object with a numeric \"status\"");
    }
    OnCompleted(Status::Success);
}

// ---- DelayTimeCommand ----

std::int32_t DelayTimeCommand::FramesFor(float seconds) {
    float frames = std::trunc(seconds * 30.0f);
    if (!(frames >= 0.0f)) return 0;
    if (frames >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(frames);
}

void DelayTimeCommand::StartCommand() {
    auto* scheduler = Framework::Scheduler::instance.Get();
    if (!scheduler) {
        engine::Log::Warning("DelayTimeCommand: no Scheduler, the delay ends at once");
        OnCompleted(Status::Success);
        return;
    }
    scheduler->AddFrameListener(FramesFor(delayTime), Listener(), 1);
}

void DelayTimeCommand::StopCommand() {
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(Listener());
}

void DelayTimeCommand::OnDelay(float) {
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(Listener());
    OnCompleted(Status::Success);
}

}  // namespace ResUpdate

namespace Tovik::Scripts::Start {

using Core::Config;

void InitConfigFromServer::StartCommand() {
    if (!Framework::Network::IsInternetReachable()) {
        OnCompleted(Status::Success);
        return;
    }
    if (!Config::UrlConfig || Config::UrlConfig->empty()) {
        engine::Log::Warning("no configuration server in config.txt: the local configuration stays");
        OnCompleted(Status::Success);
        return;
    }
    auto request = std::make_shared<Framework::HttpRequest_JsonData>(*Config::UrlConfig);
    request->AddParameter("env", Config::Env.value_or(""));
    request->AddParameter("appName", AppName);
    request->AddParameter("channel", Config::ChannelId.value_or(""));
    request->AddParameter("ver", Config::LocalVersion);
    request->SetTimeOutSecond(3);
    Framework::HttpManager::instance()->Request(
        request, Framework::HttpManager::HostCallback::Bind<&InitConfigFromServer::OnResponse>(this));
}

void InitConfigFromServer::OnResponse(std::shared_ptr<Framework::HttpResponse> response) {
    if (response && (!response->error() || response->error()->empty())) {
        std::string text;
        if (auto* lua = dynamic_cast<Framework::HttpResponse_Lua*>(response.get()); lua && lua->text())
            text = *lua->text();
        try {
            Config::OverrideFromServer(engine::ParseJson(text));
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("the configuration server's answer is not a configuration: ") + e.what());
        }
    } else {
        engine::Log::Warning("the configuration server did not answer (" +
                             (response ? response->error().value_or("") : std::string("no response")) +
                             "): the local configuration stays");
    }
    OnCompleted(Status::Success);
}

}  // namespace Tovik::Scripts::Start
