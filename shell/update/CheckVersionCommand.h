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
//
// Nothing from the server is read on past its size limit: a version file larger than
// MaxVersionFileBytes and a signature larger than MaxSignatureBytes are refused before the rest
// of them is received, and the log shows only the start of what came. A file that is read is
// checked whole before anyone sees it (CheckServerFile): one that lists a resource version twice
// or out of order, an entry without a size, or an archive that could not be fetched under the
// transport rule (ArchiveAddress) is refused with one warning, so no dialog offers what can
// never be downloaded.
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

    // A version file of a few thousand entries takes some hundred KB.
    static constexpr std::uint64_t MaxVersionFileBytes = 4u * 1024 * 1024;
    // 64 bytes in Base64 are 88 characters; room for a line break and blanks around them.
    static constexpr std::uint64_t MaxSignatureBytes = 128;

    // Why the server's decoded file may not be taken; empty when it may. local is the local
    // record (may be null); the archives checked are those the update would fetch, the entries
    // after local's when both name the same app version.
    static std::string CheckServerFile(const Framework::Version& server, const Framework::Version* local);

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
    // Starts the remote load of url, its body limited to maxBytes.
    static void LoadLimited(const std::string& url, std::uint64_t maxBytes, const Framework::TovikResource::Callback& done);
    void CheckVersion();
    void UpdateConfig();

    std::shared_ptr<SplashLoadingView> _loadingView;
    std::string _urlVersion;
    bool _versionFromLocalFile = false;  // the version file's address names a local file (development)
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
