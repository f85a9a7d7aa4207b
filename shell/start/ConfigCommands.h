#pragma once
// The configuration commands of the start sequence (local files, then the configuration
// server) and two small commands of the command library (the store-review status check and a
// plain delay). Each completes with Success whatever its loads gave: a failed load is logged
// as a warning and the values already in force stay.
#include <memory>
#include <string>

#include "shell/core/FrameCounter.h"
#include "shell/res/TovikResource.h"
#include "shell/core/Command.h"

namespace Framework {
class HttpResponse;
}

namespace ResUpdate {

// Reads "config.txt" and "channel.txt" side by side (a copy in the version cache wins over the
// app package's) and applies them to Config in that order.
class InitConfigCommand : public Framework::Command {
public:
    // Called after "config.txt" has been applied, when Config.Env is known (the starter
    // opens the log viewer from here in the test environment). Empty when nobody listens.
    static inline engine::Delegate<void()> LocalConfigRead;

protected:
    void StartCommand() override;

private:
    void OnConfigLoaded(const Framework::TovikResource::Ptr& resource);
    void OnChannelLoaded(const Framework::TovikResource::Ptr& resource);
    void ApplyChannel();

    std::string _urlConfig;
    std::string _urlChannelConfig;
    bool _configApplied = false;
    // The channel file when it arrives before "config.txt" has been applied.
    Framework::TovikResource::Ptr _channelResource;
    bool _channelArrived = false;
};

}  // namespace ResUpdate

namespace Tovik::Scripts::Start {

// Sends a 3-second time-out JSON request with "env", "appName", "channel" and "ver" to
// Config.UrlConfig and applies the answer with Config.OverrideFromServer. No internet, no
// configuration URL, a failed request or an answer that is not a configuration object leave
// the local values in force.
class InitConfigFromServer : public Framework::Command {
public:
    static constexpr const char* AppName = "quillbay";

protected:
    void StartCommand() override;

private:
    void OnResponse(std::shared_ptr<Framework::HttpResponse> response);
};

}  // namespace Tovik::Scripts::Start

namespace ResUpdate {

// Asks the status server whether this app version is in store review and sets
// Config.IsInAudit from the answer's "status" (1: in review). The server is the "auditHttpServer"
// entry of Config.HttpServers unless UrlAuditStatus is set; a failed load leaves IsInAudit.
class CheckIsInAuditCommand : public Framework::Command {
public:
    // Path of the status file below the status server; {0} is the app version.
    static constexpr const char* StatusPath = "/quillbay/check/applestore/{0}/status.txt";
    // The key of Config.HttpServers naming the status server.
    static constexpr const char* ServerKey = "auditHttpServer";
    // A full status URL pattern ({0}: the app version) that replaces the configured server;
    // empty by default.
    static inline std::string UrlAuditStatus;

    // The URL the command would load now (without the cache breaker); empty when there is no
    // status server in the configuration.
    static std::string StatusUrl();

protected:
    void StartCommand() override;

private:
    void OnLoaded(const Framework::TovikResource::Ptr& resource);
};

// Completes (delayTime × 30) frames after it was started, the product cut toward zero, on the
// Scheduler's normal phase.
class DelayTimeCommand : public Framework::Command {
public:
    explicit DelayTimeCommand(float delay) : delayTime(delay) {}

    float delayTime;

    static std::int32_t FramesFor(float seconds);

protected:
    void StartCommand() override;
    void StopCommand() override;

private:
    void OnDelay(float deltaTime);
    Framework::FrameCounter::Listener Listener() {
        return Framework::FrameCounter::Listener::Bind<&DelayTimeCommand::OnDelay>(this);
    }
};

}  // namespace ResUpdate
