#pragma once
// Publishes resource updates on a content server's folder: packs a folder of changed files into
// a hot-update archive, and appends its entry (version, url, MD5, size, forced or not) to the
// server's version file, which is replaced atomically. With a secret key the new file is signed
// (the detached "<version file>.sig" of VersionSignature); a signed file is only ever extended
// with its key, after its current signature has been checked, so publishing never signs over a
// file that someone changed.
//
// Layout: the server folder is the root of the site; its version file is "version.txt" there,
// and archives go into the folder that the path of the file's resUrl names
// ("http://cdn.example/res" -> "<server>/res/"), named "res_<version>.qba". archiveFolder
// overrides that folder (relative to the server folder).
//
// Refused, naming the problem and changing nothing: a version that is not newer than the
// newest published one (or is one already), an archive of that name that exists already, an
// archive over 2 GiB (the file format keeps sizes in 32 bits), an archive url the app would not
// fetch (see UpdateResVersionCommand::CheckArchiveUrl), a signed file without the key or with a
// signature that the key does not verify, and a new file without its app version and resUrl.
// Two publishes on one server folder take turns (a lock file ".publish.lock").
//
// Before anything is written the change passes ContentCheck (every Lua file compiles; with a
// package, every bundle matches its catalogues), --version and --app-version are version
// texts, and with a package that ships versionkey.pub the secret key must be its pair. A
// change that fails is refused with ContentRefused, listing every problem. So is a change
// whose bundles would undo an earlier update (RevertCheck: read back from the archives of the
// published updates), unless revert says that is meant.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/update/Version.h"

namespace host {

class VersionPublisher {
public:
    struct Options {
        std::string serverFolder;
        std::string changedFolder;
        std::string version;        // of the new resource update
        bool forceUpdate = false;   // the update may not be skipped
        std::string secretKeyFile;  // empty: unsigned
        // For a server folder without a version file yet: the app version and resUrl it gets.
        std::string appVersion;
        std::string resUrl;
        std::string archiveFolder;  // empty: from resUrl's path
        // The app package the update is for (its version.txt, Res/ catalogues and
        // versionkey.pub): the change is checked against it (ContentCheck), its app version
        // must be the version file's, and its public key that of --key.
        std::string packageFolder;
        // The change may put assets back as an earlier update or the package had them
        // (RevertCheck); without it such a change is refused.
        bool revert = false;
    };

    struct Result {
        std::shared_ptr<Framework::ResVersion> entry;
        std::string archivePath;
        std::int32_t archiveEntries = 0;
        std::int32_t listed = 0;  // entries of the version file now
        bool signedFile = false;
        std::vector<std::string> warnings;
        int scripts = 0;  // Lua files compiled by the checks
        int bundles = 0;  // bundles checked against the package's catalogues
    };

    static constexpr const char* VersionFileName = "version.txt";

    // Raises std::invalid_argument (ContentRefused for the checks) for a refused publish
    // (nothing is changed) and
    // engine::Error / std::runtime_error when the file system fails.
    static Result Publish(const Options& options);

    // The folder below the server folder that a resUrl's path names: "" for the root.
    static std::string ArchiveFolderOf(const std::string& resUrl);
};

}  // namespace host
