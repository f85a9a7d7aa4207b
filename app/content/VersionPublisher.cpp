/*
 * Adds one update to a server folder in two phases, split by a file lock. Before the lock, the
 * content, key, app version and start-up checks collect their problems in one list, so a single
 * refusal names them all. Under the lock the version file is read again, and from there the first
 * problem ends the publish. The path then runs from signature check to version order, revert
 * check, packing and hashing, and last to saving the version file and its signature. The raw text
 * read under the lock serves both to verify the old signature and to restore the file after a
 * failure.
 */
#include "app/content/VersionPublisher.h"

#include "app/content/VersionFileCheck.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "app/content/ContentCheck.h"
#include "app/content/RevertCheck.h"
#include "engine/core/Errors.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileUtil.h"
#include "shell/res/MD5Util.h"
#include "shell/update/StagedUpdate.h"
#include "shell/update/UpdateResVersionCommand.h"
#include "shell/update/VersionSignature.h"

namespace host {

namespace fs = std::filesystem;
using Framework::FileUtil;
using Framework::VersionSignature;

namespace {

std::string ReadVersionFile(const std::string& path) { return ContentCheck::ReadCapped(path, ContentCheck::MaxVersionFileBytes); }
std::string ReadKeyFile(const std::string& path) { return ContentCheck::ReadCapped(path, ContentCheck::MaxKeyFileBytes); }

// Holds an exclusive lock on a file for its lifetime.
class FolderLock {
public:
    // Waits without a time limit while another holder has the lock. The file itself stays on disk
    // after use: were it removed, a waiter could obtain the lock of the deleted file while a
    // newcomer locks a fresh one of the same name.
    explicit FolderLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw std::runtime_error("cannot open the lock file " + path);
        // A signal may interrupt the wait, which is no failure, so flock is tried again.
        while (::flock(fd_, LOCK_EX) != 0) {
            // The destructor does not run for a constructor that throws, so the descriptor is
            // closed here by hand.
            if (errno != EINTR) {
                ::close(fd_);
                throw std::runtime_error("cannot lock " + path);
            }
        }
    }
    // Closing the descriptor gives up the lock, since flock ties it to the open file and nothing
    // here duplicates it.
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Returns once fsync reports the file's data written out, and throws otherwise. Reopening by path
// works because fsync acts on the file, whichever descriptor wrote it.
void SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot flush " + path + " to storage");
    }
    ::close(fd);
}

// A version text the app can order, which is also fit for an archive name.
void CheckVersionText(const std::string& option, const std::string& version) {
    if (std::string why = ContentCheck::VersionTextProblem(option, version); !why.empty()) throw ContentRefused({why});
}

// Turns a missing or malformed key file into a refusal that names the path. Loose permissions only
// add a warning, and the publish goes on.
VersionSignature::SecretKey ReadSecretKey(const std::string& path, std::vector<std::string>& warnings) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw ContentRefused({"the secret key file " + path + " does not exist"});
    // The mask covers all group and other bits, 0077: mode 0640 leaves 0040 and warns, mode 0600
    // leaves 0 and does not.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        warnings.push_back("the secret key file " + path + " can be read by others: chmod 600 it");
    }
    try {
        return VersionSignature::DecodeSecretKey(ReadKeyFile(path));
    } catch (const engine::FormatError& e) {
        throw ContentRefused({path + ": " + e.what()});
    }
}

}  // namespace

// Takes the text after the first slash that follows the host, without trailing slashes. A path of
// /res/ gives "res"; a URL that ends with the host gives "", the server folder itself. What cannot
// be mapped to a folder raises std::invalid_argument, which Publish turns into a refusal.
std::string VersionPublisher::ArchiveFolderOf(const std::string& resUrl) {
    const auto scheme = resUrl.find("://");
    // Without "://" this stays empty, and the test below refuses the URL.
    std::string lower = resUrl.substr(0, scheme == std::string::npos ? 0 : scheme);
    // Schemes ignore case, so HTTP passes too. The cast matters because tolower is undefined for
    // negative char values.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == std::string::npos || (lower != "http" && lower != "https")) {
        throw std::invalid_argument("resUrl " + resUrl + " is not an http(s) URL: name the archive folder with --archive-dir");
    }
    // The search starts behind "://": for http, scheme is 4 and the search begins at 7, the first
    // character of the host.
    const auto slash = resUrl.find('/', scheme + 3);
    std::string path = slash == std::string::npos ? std::string() : resUrl.substr(slash + 1);
    if (path.find_first_of("?#%\\") != std::string::npos) {
        throw std::invalid_argument("resUrl " + resUrl + " has a query, fragment or escape: name the archive folder with --archive-dir");
    }
    while (!path.empty() && path.back() == '/') path.pop_back();
    // Whole path components are compared, so "a/../b" is refused while "a..b" passes.
    for (const auto& part : fs::path(path)) {
        if (part == "." || part == "..") throw std::invalid_argument("resUrl " + resUrl + " leaves the server folder");
    }
    return path;
}

VersionPublisher::Result VersionPublisher::Publish(const Options& o) {
    Result result;
    // These first checks throw at once instead of joining the problem list, because the later
    // steps build on a usable version text and existing folders.
    CheckVersionText("--version", o.version);
    if (!o.appVersion.empty()) CheckVersionText("--app-version", o.appVersion);
    if (!fs::is_directory(o.serverFolder)) throw ContentRefused({"the server folder " + o.serverFolder + " does not exist"});
    if (!fs::is_directory(o.changedFolder))
        throw ContentRefused({"the changed-files folder " + o.changedFolder +
                              (fs::exists(o.changedFolder) ? " is not a folder" : " does not exist")});
    std::optional<VersionSignature::SecretKey> secret;
    if (!o.secretKeyFile.empty()) secret = ReadSecretKey(o.secretKeyFile, result.warnings);
    const std::string versionPath = (fs::path(o.serverFolder) / VersionFileName).string();
    const std::string signaturePath = versionPath + VersionSignature::SignatureSuffix;

    // The content checks, before anything is written (the lock file included).
    const ContentCheck::Result checked = ContentCheck::Run({o.changedFolder, o.packageFolder});
    // A copy that the checks below extend; nothing is thrown for it until all of them have run.
    std::vector<std::string> problems = checked.problems;
    result.warnings.insert(result.warnings.end(), checked.warnings.begin(), checked.warnings.end());
    result.scripts = checked.scripts;
    result.bundles = checked.bundles;
    // What the package's apps would take: its app version, and a file signed with its key.
    const auto appVersionProblem = [&](const std::string& fileVersion) -> std::string {
        // A mismatch needs both versions: with no package, or with either version unknown, there
        // is nothing to compare. Package 1.2 against a file for 1.3 is a problem.
        if (o.packageFolder.empty() || checked.packageAppVersion.empty() || fileVersion.empty() ||
            fileVersion == checked.packageAppVersion)
            return {};
        return "the package " + o.packageFolder + " is app version " + checked.packageAppVersion + ", but the updates of " +
               versionPath + " are for app version " + fileVersion +
               ": its apps would never take them; publish into the server folder of that app version";
    };
    if (!o.packageFolder.empty()) {
        // The option counts only while no readable version file exists; a file that decodes
        // overrides it with its own app version.
        std::string fileVersion = o.appVersion;
        if (fs::exists(versionPath)) {
            try {
                Framework::Version listed;
                if (VersionFileCheck::Decode(ReadVersionFile(versionPath), listed).empty()) fileVersion = listed.version;
            } catch (const std::exception&) {
                // Named below, under the lock, with the reason.
            }
        }
        if (std::string why = appVersionProblem(fileVersion); !why.empty()) problems.push_back(why);
        const std::string keyFile = (fs::path(o.packageFolder) / VersionSignature::PublicKeyFile).string();
        // The order of the branches matters: the first takes the case of a shipped key without a
        // secret, so the second can dereference secret.
        if (checked.packagePublicKey && !secret) {
            problems.push_back("the package ships " + keyFile + ": publish with --key (the secret key of that pair), or its apps " +
                               "refuse the unsigned version file");
        } else if (checked.packagePublicKey && VersionSignature::PublicKeyOf(*secret) != *checked.packagePublicKey) {
            problems.push_back("the key " + o.secretKeyFile + " does not match " + keyFile +
                               ": the package's apps would refuse the version file it signs; publish with the secret key made " +
                               "together with that public key (pack keygen), or ship the new public key in a new app package");
        } else if (!checked.packagePublicKey && secret) {
            result.warnings.push_back("the package " + o.packageFolder + " ships no " + VersionSignature::PublicKeyFile +
                                      ": its apps take the version file without checking the signature");
        }
    } else {
        // The walk serves only a warning, so it uses the error_code forms: an unreadable folder
        // ends the loop instead of the publish.
        std::error_code ec;
        for (fs::recursive_directory_iterator it(o.changedFolder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".ab") {
                result.warnings.push_back("the bundles of the change are not checked against the app's catalogues: give --package");
                // One bundle is enough for the warning.
                break;
            }
        }
    }
    // A server folder without a version file yet: what would start one is checked before the lock
    // file is made (and again under the lock, below).
    if (!fs::exists(versionPath)) {
        if (o.appVersion.empty() || o.resUrl.empty()) {
            problems.push_back(versionPath + " does not exist yet: give --app-version and --res-url to start it");
        } else {
            std::string why;
            if (o.archiveFolder.empty()) {
                try {
                    // Called only for its exception; the folder is worked out again under the
                    // lock. An explicit archiveFolder makes this test needless, as the URL's path
                    // then names no folder.
                    ArchiveFolderOf(o.resUrl);
                } catch (const std::invalid_argument& e) {
                    why = e.what();
                }
            }
            if (why.empty()) {
                // Uses the same archive name that is built for the entry further down; the two
                // must stay alike, or this early check would judge another URL.
                const std::string refused = ResUpdate::UpdateResVersionCommand::CheckArchiveUrl(o.resUrl, "res_" + o.version + ".qba");
                if (!refused.empty()) why = "the app would not fetch the archive: " + refused;
            }
            if (!why.empty()) problems.push_back(why);
        }
    }
    if (!problems.empty()) throw ContentRefused(problems);

    // Held until Publish returns or throws. What was learned about the version file before this
    // point may be stale, as another publish could have finished meanwhile, so it is read and
    // checked anew.
    FolderLock lock((fs::path(o.serverFolder) / ".publish.lock").string());

    // The current file, and whether its signature (if any) still holds.
    Framework::Version file;
    // The exact bytes, not a re-encoding: the signature covers these, and the rollback writes them
    // back.
    std::string current;
    const bool exists = fs::exists(versionPath);
    if (exists) {
        current = ReadVersionFile(versionPath);
        if (const std::string why = VersionFileCheck::Decode(current, file); !why.empty())
            throw ContentRefused({versionPath + " is not a version file: " + why});
        // For an existing file both options are optional, but when given they must repeat what the
        // file says; they never change it.
        if (!o.appVersion.empty() && o.appVersion != file.version) {
            throw ContentRefused({"--app-version " + o.appVersion + " differs from the file's app version " + file.version});
        }
        if (!o.resUrl.empty() && o.resUrl != file.resUrl) {
            throw ContentRefused({"--res-url " + o.resUrl + " differs from the file's resUrl " + file.resUrl});
        }
        if (std::string why = appVersionProblem(file.version); !why.empty()) throw ContentRefused({why});
    } else {
        if (o.appVersion.empty() || o.resUrl.empty()) {
            throw ContentRefused({versionPath + " does not exist yet: give --app-version and --res-url to start it"});
        }
        // A new file starts with an empty update list, so the duplicate and order checks below
        // find nothing to refuse.
        file.version = o.appVersion;
        file.resUrl = o.resUrl;
    }
    const bool wasSigned = fs::exists(signaturePath);
    // Four cases: key and signature, verify before extending; key without signature, start
    // signing; signature without key, refuse; neither, publish unsigned with a warning.
    if (secret) {
        if (wasSigned) {
            VersionSignature::Signature signature{};
            try {
                signature = VersionSignature::DecodeSignature(ReadKeyFile(signaturePath));
            } catch (const engine::FormatError& e) {
                throw ContentRefused({signaturePath + ": " + e.what()});
            }
            if (!VersionSignature::Verify(current, signature, VersionSignature::PublicKeyOf(*secret))) {
                throw ContentRefused({versionPath + " does not match its signature under this key (" + o.secretKeyFile +
                                      "): it was changed since it was signed, or it was signed with another key"});
            }
        } else if (exists) {
            result.warnings.push_back(versionPath + " was not signed so far; it is signed from now on");
        }
    } else if (wasSigned) {
        throw ContentRefused({versionPath + " is signed (" + signaturePath +
                                    "): publish with --key, or the apps would refuse the new file"});
    } else {
        result.warnings.push_back("the update is unsigned: apps that ship a public key refuse it (sign with --key)");
    }

    // Every entry is compared, not just the last. With 1.0 and 1.1 listed, another 1.0 is reported
    // as published already rather than as not newer.
    for (const auto& entry : file.listResVersion) {
        if (entry->version == o.version) throw ContentRefused({"version " + o.version + " is published already"});
    }
    // Only the last entry is compared, which relies on the list running from oldest to newest.
    // Appending nothing but newer versions keeps it so.
    if (!file.listResVersion.empty()) {
        const std::string& newest = file.listResVersion.back()->version;
        bool newer = false;
        try {
            // Versions that cannot be ordered raise an exception, which becomes a refusal, so an
            // unordered entry is not appended.
            newer = Framework::Version::CompareVersion(o.version, newest);
        } catch (const std::exception& e) {
            throw ContentRefused({"version " + o.version + " cannot be compared with the newest published " + newest + ": " +
                                        e.what()});
        }
        if (!newer) throw ContentRefused({"version " + o.version + " is not newer than the newest published " + newest});
    }

    std::string folder = o.archiveFolder;
    if (folder.empty()) {
        try {
            // Reads the file's resUrl, not the option, which may be empty when the version file
            // exists.
            folder = ArchiveFolderOf(file.resUrl);
        } catch (const std::invalid_argument& e) {
            throw ContentRefused({e.what()});
        }
    }
    if (!o.revert) {
        // Keeps the order of the version file, oldest first, as RevertCheck expects. Each path is
        // made as this publish makes its own: server folder, archive folder, then the entry's url.
        std::vector<RevertCheck::Published> published;
        for (const auto& e : file.listResVersion)
            published.push_back({e->version, (fs::path(o.serverFolder) / folder / e->url).lexically_normal().string()});
        std::vector<std::string> undone = RevertCheck::Problems(o.changedFolder, o.packageFolder, published, result.warnings);
        if (!undone.empty()) throw ContentRefused(undone);
    }
    const std::string name = "res_" + o.version + ".qba";
    auto entry = std::make_shared<Framework::ResVersion>();
    entry->version = o.version;
    entry->url = name;
    entry->forceUpdate = o.forceUpdate;
    if (std::string refused = ResUpdate::UpdateResVersionCommand::CheckArchiveUrl(file.resUrl, entry->url); !refused.empty()) {
        throw ContentRefused({"the app would not fetch the archive: " + refused});
    }
    const fs::path archiveDir = fs::path(o.serverFolder) / folder;
    const std::string archive = (archiveDir / name).lexically_normal().string();
    // Tested under the lock, so two publishes cannot both find the name free. It also means that
    // the archive removed after a failure is the one made here.
    if (fs::exists(archive)) throw ContentRefused({archive + " exists already: an archive is never replaced once published"});

    fs::create_directories(archiveDir);
    Framework::DirectoryZipper zipper(fs::absolute(o.changedFolder).lexically_normal().string(), fs::absolute(archive).string());
    // The app refuses an archive that would write over its own records in the version cache.
    zipper.pathCheck = &ResUpdate::StagedUpdate::CheckReservedName;
    try {
        // Only an argument error counts as a refusal of the changed files; other exceptions pass
        // through unchanged.
        zipper.Start();
    } catch (const engine::ArgumentError& e) {
        throw ContentRefused({std::string("the changed files cannot be packed: ") + e.what()});
    }
    // From here on a failure takes the new archive away again (and puts the earlier version
    // file back), so that nothing half published stays and the publish can be retried.
    bool versionSaved = false;
    try {
        const std::uint64_t size = fs::file_size(archive);
        // The largest size allowed is 2147483647 bytes; one byte more is refused.
        if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            throw ContentRefused({"the archive holds " + std::to_string(size) +
                                  " bytes; a version file keeps sizes below 2 GiB: split the update"});
        }
        // Known only after packing, so the empty archive already exists; throwing inside this
        // block has it removed.
        if (zipper.GetEntryCount() == 0) throw ContentRefused({"the changed-files folder " + o.changedFolder + " holds no file"});
        // The archive is flushed before the version file names it, so that a crash does not leave
        // a listed update whose data never reached storage.
        SyncFile(archive);
        entry->size = static_cast<std::int64_t>(size);
        // Hashes the finished file on disk, so the entry describes the bytes that will be served.
        entry->md5 = Framework::MD5Util::HashFile(archive);
        // Size and hash are set before this, because Encode writes out the list with the new entry
        // in it.
        file.AddResVersion(entry);
        const std::string text = file.Encode();
        // The file first, then its signature: a reader between the two sees a pair that does
        // not verify and refuses it, never an unsigned file taken as signed.
        if (!FileUtil::SaveFile(versionPath, text)) throw std::runtime_error("cannot save " + versionPath);
        // Set between the two saves: if the signature cannot be saved, the rollback knows that the
        // version file is already the new one.
        versionSaved = true;
        if (secret && !FileUtil::SaveFile(signaturePath, VersionSignature::EncodeText(VersionSignature::Sign(text, *secret)))) {
            throw std::runtime_error("cannot save " + signaturePath);
        }
    } catch (...) {
        // Collects errors of the removals, so that they do not replace the failure that is thrown
        // on below.
        std::error_code ec;
        if (versionSaved) {
            // An earlier file gets its old bytes back, which its untouched signature still
            // matches; a file started by this publish is removed.
            if (exists) FileUtil::SaveFile(versionPath, current);
            else fs::remove(versionPath, ec);
        }
        fs::remove(archive, ec);
        throw;
    }
    result.entry = entry;
    result.archivePath = archive;
    result.archiveEntries = zipper.GetEntryCount();
    // Counts the new entry too: two updates listed before give 3.
    result.listed = file.resVersionCount();
    result.signedFile = secret.has_value();
    return result;
}

}  // namespace host
