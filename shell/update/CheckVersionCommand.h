#pragma once
// Fetches the content server's version file and chooses the version file the resource update
// works against: the server's when it is for this app version or an older one, the app's own
// packaged file when the server announces a newer app or cannot be read. The app's download
// page is taken from the file it read. Always completes with Success.
#include <cstdint>
#include <memory>
#include <string>

#include "shell/res/TovikResource.h"
#include "shell/start/Command.h"
#include "shell/update/Version.h"

namespace ResUpdate {

class SplashLoadingView;

class CheckVersionCommand : public Framework::Command {
public:
    static constexpr const char* LoadFailedWarning = "七牛云Version地址下载失败";

    void OnLatestVersionLoaded(const Framework::TovikResource::Ptr& resource);

protected:
    void StartCommand() override;

private:
    void CheckVersion();
    void UpdateConfig();

    std::shared_ptr<SplashLoadingView> _loadingView;
    std::string _urlVersion;
    std::shared_ptr<Framework::Version> _latestVersion;
    std::shared_ptr<Framework::Version> _localVersion;
    std::shared_ptr<Framework::Version> _appVersion;
    std::int32_t _semaphore = 0;
};

}  // namespace ResUpdate
