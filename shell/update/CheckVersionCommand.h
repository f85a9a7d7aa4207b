#pragma once
// Fetches the content server's version file and chooses the version file the resource update
// works against: the server's when it is for this app version or an older one, the app's own
// packaged file when the server announces a newer app or cannot be read. The app's download
// page is taken from the file it read. Always completes with Success.
//
// Signed version files: when the app package ships a public key (VersionSignature's
// "versionkey.pub" beside its "version.txt"), the server's file is taken only with a detached
// signature ("<version file URL>.sig", fetched right after the file) that the key verifies over
// the file's exact bytes, and only when it takes back none of the updates applied already
// (VersionSignature::CheckReplay). A refused file is logged as a warning and the app's own file
// stands in, so nothing of it is ever fetched or unpacked. Without a key the server's file is
// taken as it is, with a warning that the update is unsigned.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/res/TovikResource.h"
#include "shell/core/Command.h"
#include "shell/update/Version.h"
#include "shell/update/VersionSignature.h"

namespace ResUpdate {

class SplashLoadingView;

class CheckVersionCommand : public Framework::Command {
public:
    static constexpr const char* LoadFailedWarning = "七牛云Version地址下载失败";
    static constexpr const char* RefusedWarning = "the server's version file is refused, no resource update is applied: ";
    static constexpr const char* UnsignedWarning =
        "the server's version file is not signed: the app package ships no versionkey.pub, so its updates are taken unchecked";

    void OnLatestVersionLoaded(const Framework::TovikResource::Ptr& resource);
    void OnSignatureLoaded(const Framework::TovikResource::Ptr& resource);

protected:
    void StartCommand() override;

private:
    // Reads the app package's public key: none when the package ships no key file; a key file
    // that cannot be read leaves _keyError set, and every server file is then refused.
    void ReadPublicKey();
    // Decodes the server file (checked already when signed) and goes on to the decision.
    void TakeServerFile(const std::string& text);
    void Refuse(const std::string& reason);
    void CheckVersion();
    void UpdateConfig();

    std::shared_ptr<SplashLoadingView> _loadingView;
    std::string _urlVersion;
    std::shared_ptr<Framework::Version> _latestVersion;
    std::shared_ptr<Framework::Version> _localVersion;
    std::shared_ptr<Framework::Version> _appVersion;
    std::int32_t _semaphore = 0;
    std::optional<Framework::VersionSignature::PublicKey> _publicKey;
    std::string _keyError;
    std::string _urlSignature;
    std::string _serverText;  // the server file's exact bytes, while its signature is fetched
};

}  // namespace ResUpdate
