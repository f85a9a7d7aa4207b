// "quillbay pack publish", "pack keygen" and "pack version": publish a resource update on a
// content server's folder (signed with a key file, or not), make a signing key pair, and print
// a version file readably.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/SubCommand.h"
#include "app/content/ContentCheck.h"
#include "app/content/RevertCheck.h"
#include "app/content/VersionFileCheck.h"
#include "app/content/VersionPublisher.h"
#include "engine/core/Errors.h"
#include "shell/res/FileUtil.h"
#include "shell/update/DownloadSizeUtil.h"
#include "shell/update/Version.h"
#include "shell/update/VersionSignature.h"

namespace host {

namespace {

namespace fs = std::filesystem;
using Framework::VersionSignature;

// Keeps the file's bytes exactly as they are, line ends and zero bytes included. RunVersion
// depends on this, because a signature is verified over the same text that was decoded.
std::string ReadText(const std::string& path) {
    const engine::Bytes bytes = Framework::FileUtil::ReadAllBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Prints the problems of a refused change, one a line, and gives the exit code of bad input.
int Refused(const char* verb, const char* what, const std::vector<std::string>& warnings, const std::vector<std::string>& problems) {
    // Text already buffered for standard output goes out first, so that it stays ahead of the
    // problem list when both streams share a terminal or a log.
    std::fflush(stdout);
    for (const auto& w : warnings) std::fprintf(stderr, "quillbay pack %s: warning: %s\n", verb, w.c_str());
    std::fprintf(stderr, "quillbay pack %s: %s (%zu problem%s):\n", verb, what, problems.size(), problems.size() == 1 ? "" : "s");
    for (const auto& p : problems) std::fprintf(stderr, "  %s\n", p.c_str());
    return 2;
}

// Only ContentRefused becomes an exit code here; any other exception from Publish passes through
// to the caller. The result is declared outside the try block because the report below reads it.
int RunPublish(const VersionPublisher::Options& options) {
    VersionPublisher::Result r;
    try {
        r = VersionPublisher::Publish(options);
    } catch (const ContentRefused& e) {
        // The warnings are part of the Result, which is never assigned when Publish throws, so the
        // list passed here is empty.
        return Refused("publish", "refused, nothing written", {}, e.problems);
    }
    // Warnings go to standard error, which leaves only the two result lines on standard output for
    // a calling script.
    for (const auto& w : r.warnings) std::fprintf(stderr, "quillbay pack publish: warning: %s\n", w.c_str());
    std::printf("published %s: %s, %d files, %lld bytes, md5 %s%s\n", r.entry->version.c_str(), r.archivePath.c_str(),
                r.archiveEntries, static_cast<long long>(r.entry->size), r.entry->md5.c_str(), r.entry->forceUpdate ? ", forced" : "");
    std::printf("%s lists %d resource updates (%s)\n",
                (fs::path(options.serverFolder) / VersionPublisher::VersionFileName).string().c_str(), r.listed,
                r.signedFile ? "signed" : "unsigned");
    return 0;
}

// An empty member means that the option was not given, and RunCheck then skips the check that
// needs it.
struct CheckArgs {
    std::string folder, package, version, appVersion, server;
};

// The server folder's published updates, oldest first, with their archives' paths.
std::vector<RevertCheck::Published> PublishedOn(const std::string& server, std::vector<std::string>& problems) {
    std::vector<RevertCheck::Published> out;
    const std::string versionPath = (fs::path(server) / VersionPublisher::VersionFileName).string();
    // Failures in here are added to the problems instead of leaving the function, so RunCheck can
    // report them together with what its other checks found.
    try {
        Framework::Version v;
        // Decode answers with a reason, and an empty one means that v was filled.
        if (const std::string why = VersionFileCheck::Decode(ContentCheck::ReadCapped(versionPath, ContentCheck::MaxVersionFileBytes), v);
            !why.empty()) {
            problems.push_back(versionPath + " is not a version file: " + why);
            return out;
        }
        const std::string folder = VersionPublisher::ArchiveFolderOf(v.resUrl);
        // Joins server folder, archive folder and the entry's url. With "/srv", "res" and
        // "./a.zip" the path becomes "/srv/res/a.zip". The normalizing works on the text alone and
        // does not look at the disk, so an archive that is gone still gets its path here.
        for (const auto& e : v.listResVersion)
            out.push_back({e->version, (fs::path(server) / folder / e->url).lexically_normal().string()});
    } catch (const std::invalid_argument& e) {  // ReadCapped: the message names the file
        // This handler has to stay ahead of the one for std::exception, the base class, which
        // would otherwise catch this type as well and put the path in front a second time.
        problems.push_back(e.what());
    } catch (const std::exception& e) {
        problems.push_back(versionPath + ": " + e.what());
    }
    return out;
}

// Gathers the problems of every requested check before deciding, so that one run shows them all.
// The exit code is 2 with problems and 0 without.
int RunCheck(const CheckArgs& a) {
    ContentCheck::Result r = ContentCheck::Run({a.folder, a.package});
    // Both pairs deduce to the same type, a C string and a copied std::string, as a braced list in
    // a range-for requires. The option name is passed along so that the problem text can say which
    // option it is about.
    for (const auto& [option, value] : {std::pair{"--version", a.version}, std::pair{"--app-version", a.appVersion}}) {
        if (value.empty()) continue;
        if (std::string why = ContentCheck::VersionTextProblem(option, value); !why.empty()) r.problems.push_back(why);
    }
    // Compares only when there is a package, a given app version and one read from the package.
    // The comparison is by exact text, so "1.0" and "1.0.0" count as different.
    if (!a.package.empty() && !a.appVersion.empty() && !r.packageAppVersion.empty() && a.appVersion != r.packageAppVersion)
        r.problems.push_back("--app-version " + a.appVersion + " differs from the app version " + r.packageAppVersion + " of " +
                             a.package + ": its apps would never take the update");
    if (!a.server.empty()) {
        // Needs its own statement before the loop: it may add to r.problems, and its list is the
        // input of the revert check. When the version file cannot be read, the check still runs,
        // with the updates gathered so far.
        const auto published = PublishedOn(a.server, r.problems);
        for (auto& p : RevertCheck::Problems(a.folder, a.package, published, r.warnings)) r.problems.push_back(std::move(p));
    }
    if (!r.ok()) return Refused("check", "refused", r.warnings, r.problems);
    // A result that passes can still carry warnings; they do not change the exit code.
    for (const auto& w : r.warnings) std::fprintf(stderr, "quillbay pack check: warning: %s\n", w.c_str());
    std::printf("%s passes: %d Lua file%s compiled", a.folder.c_str(), r.scripts, r.scripts == 1 ? "" : "s");
    // The verb's ending runs opposite to the noun's: 1 gives "1 bundle matches", 3 gives "3
    // bundles match".
    if (!a.package.empty())
        std::printf(", %d bundle%s match%s the catalogues of %s", r.bundles, r.bundles == 1 ? "" : "s", r.bundles == 1 ? "es" : "",
                    a.package.c_str());
    else
        std::printf(" (bundles not checked: give --package)");
    std::printf("\n");
    return 0;
}

// Writes text to a new file of the given mode; refuses a file that exists.
void WriteNewFile(const std::string& path, const std::string& text, mode_t mode) {
    // O_EXCL together with O_CREAT makes the test for an existing file and its creation one step,
    // so a file that appears after RunKeygen's early look is still not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST) throw std::invalid_argument(path + " exists already: keys are never overwritten");
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    }
    // The mode given to open is reduced by the process's umask: under 077 a requested 0644 would
    // become 0600. fchmod is not subject to it and sets the exact mode.
    bool ok = ::fchmod(fd, mode) == 0;
    // One write may take only part of the text. If 60 of 100 bytes are taken, at becomes 60 and
    // the next call offers the remaining 40.
    for (std::size_t at = 0; ok && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        // A signal came before anything was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as a failure too; otherwise the loop could repeat without
        // advancing.
        ok = n > 0;
        if (ok) at += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left of && so that it runs even after an earlier failure; the other way
    // round, the descriptor would stay open.
    ok = ::close(fd) == 0 && ok;
    // Removes the incomplete file, which would otherwise make the next attempt fail as an existing
    // one.
    if (!ok) {
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

int RunKeygen(const std::string& secretFile, const std::string& publicFile) {
    // Looks at both paths before a key is made, so the usual mistake is reported with nothing
    // written. WriteNewFile still makes the binding test for each file.
    for (const auto& path : {secretFile, publicFile}) {
        if (fs::exists(path)) throw std::invalid_argument(path + " exists already: keys are never overwritten");
    }
    VersionSignature::KeyPair pair = VersionSignature::Generate();
    WriteNewFile(secretFile, VersionSignature::EncodeText(pair.secretKey), 0600);
    // The pair is kept whole: if the public key cannot be written, the new secret key file is
    // removed again and the original exception goes on to the caller.
    try {
        WriteNewFile(publicFile, VersionSignature::EncodeText(pair.publicKey), 0644);
    } catch (...) {
        ::unlink(secretFile.c_str());
        throw;
    }
    pair.secretKey.fill(0);
    std::printf("secret key: %s (mode 0600; keep it out of version control and off the server)\n", secretFile.c_str());
    std::printf("public key: %s (ship it in the app package as %s)\n", publicFile.c_str(), VersionSignature::PublicKeyFile);
    return 0;
}

// Prints a version file; with a public key checks its signature too (exit code 1 when it does
// not hold).
int RunVersion(const std::string& path, const std::string& publicKeyFile) {
    // A version file is a few kilobytes; anything past this is not one.
    constexpr std::uintmax_t MaxVersionFileBytes = 16u << 20;
    std::error_code ec;
    std::string why;
    // Keeps the raw text beside the decoded v, since Verify below needs the bytes of the file and
    // not the parsed fields.
    std::string text;
    Framework::Version v;
    // The calls taking ec do not throw. On an error file_size returns the largest uintmax_t, which
    // would look like a huge file, hence the test of ec before the limit of 16777216 bytes. A path
    // whose size cannot be read therefore goes on to ReadText.
    if (fs::is_directory(path, ec)) why = "it is a folder";
    else if (const auto size = fs::file_size(path, ec); !ec && size > MaxVersionFileBytes)
        why = "it has " + std::to_string(size) + " bytes (a version file has at most " + std::to_string(MaxVersionFileBytes) + ")";
    else why = VersionFileCheck::Decode(text = ReadText(path), v);
    // Exit code 2 means that the file could not be taken as a version file; 1 is kept for a
    // signature that does not hold.
    if (!why.empty()) {
        std::fprintf(stderr, "quillbay pack version: %s is not a version file: %s\n", path.c_str(), why.c_str());
        return 2;
    }
    std::printf("app version    %s\n", v.version.c_str());
    std::printf("resUrl         %s\n", v.resUrl.c_str());
    std::printf("appUrl         %s\n", v.appUrl.empty() ? "-" : v.appUrl.c_str());
    std::printf("forceUpdate    %s\n", v.forceUpdate ? "true" : "false");
    std::printf("foreceVersion  %s\n", v.foreceVersion.empty() ? "-" : v.foreceVersion.c_str());

    const std::string signaturePath = path + VersionSignature::SignatureSuffix;
    int code = 0;
    std::string signature;
    if (!fs::exists(signaturePath)) {
        signature = "none";
        // A missing signature is a failure only when a key was given to check it with; without one
        // the line just says "none".
        if (!publicKeyFile.empty()) code = 1;
    } else if (publicKeyFile.empty()) {
        signature = signaturePath + " (not checked: give --public-key)";
    } else {
        try {
            // Key and signature are decoded inside the try block, so an engine::Error from a
            // malformed one is shown as "unreadable" with exit code 1. Other exception types are
            // not caught here.
            const auto key = VersionSignature::DecodePublicKey(ReadText(publicKeyFile));
            const auto sig = VersionSignature::DecodeSignature(ReadText(signaturePath));
            const bool valid = VersionSignature::Verify(text, sig, key);
            signature = std::string(valid ? "valid" : "INVALID") + " (" + signaturePath + ")";
            if (!valid) code = 1;
        } catch (const engine::Error& e) {
            signature = std::string("unreadable: ") + e.what();
            code = 1;
        }
    }
    std::printf("signature      %s\n", signature.c_str());

    std::printf("resource updates: %d\n", v.resVersionCount());
    if (v.resVersionCount() > 0) {
        std::printf("  %-3s %-12s %-9s %-5s %-32s %s\n", "#", "version", "size", "force", "md5", "url");
        int i = 0;
        for (const auto& e : v.listResVersion) {
            std::printf("  %-3d %-12s %-9s %-5s %-32s %s\n", ++i, e->version.c_str(),
                        ResUpdate::DownloadSizeUtil::GetSizeFormatString(static_cast<float>(e->DownloadSize())).c_str(),
                        e->forceUpdate ? "yes" : "no", e->md5.c_str(), e->url.c_str());
        }
    }
    // Comes after the whole listing, so the contents are printed even when the signature fails.
    if (code != 0) std::fprintf(stderr, "quillbay pack version: the signature of %s does not hold\n", path.c_str());
    return code;
}

}  // namespace

QB_PACK_VERB("publish", "pack changed files into an update archive and add it to a server's version file",
             [](CLI::App& cmd) -> SubCommand::Action {
                 // The parser keeps references to these fields and fills them after this function
                 // has returned. The returned action shares ownership through its copy of the
                 // pointer, so the options still exist when it runs.
                 auto o = std::make_shared<VersionPublisher::Options>();
                 cmd.add_option("server-folder", o->serverFolder, "the content server's folder (its version.txt is extended)")
                     ->required();
                 cmd.add_option("changed-files-folder", o->changedFolder, "the files of the update, as they go below the version cache")
                     ->required();
                 cmd.add_option("--version", o->version, "the resource version of the update")->required();
                 cmd.add_flag("--force", o->forceUpdate, "the update may not be skipped (forceUpdate)");
                 cmd.add_option("--key", o->secretKeyFile, "the secret key file that signs the version file (pack keygen)");
                 cmd.add_option("--app-version", o->appVersion, "the app version of a version file that does not exist yet");
                 cmd.add_option("--res-url", o->resUrl, "the resUrl of a version file that does not exist yet");
                 cmd.add_option("--archive-dir", o->archiveFolder,
                                "the folder below the server folder for the archive (default: resUrl's path)");
                 cmd.add_flag("--revert", o->revert,
                              "the change may put assets back as an earlier update or the package had them (refused otherwise)");
                 cmd.add_option("--package", o->packageFolder,
                                "the app package the update is for: its bundles are checked against the package's catalogues, "
                                "its app version and public key against the version file and --key");
                 return [o] { return RunPublish(*o); };
             });

QB_PACK_VERB("check", "check a change before it is published: Lua files compile, bundles match the app's catalogues",
             [](CLI::App& cmd) -> SubCommand::Action {
                 auto a = std::make_shared<CheckArgs>();
                 cmd.add_option("changed-files-folder", a->folder, "the files of the update, as they go below the version cache")
                     ->required();
                 cmd.add_option("--package", a->package, "the app package whose catalogues the bundles must match");
                 cmd.add_option("--version", a->version, "a resource version to check as a version text");
                 cmd.add_option("--app-version", a->appVersion, "an app version to check (against the package's too)");
                 cmd.add_option("--server", a->server,
                                "a content server's folder: refuse a change that would undo one of its published updates");
                 // Captures the pointer and not the values, which are still unparsed at this
                 // point.
                 return [a] { return RunCheck(*a); };
             });

QB_PACK_VERB("keygen", "write a key pair for signing version files", [](CLI::App& cmd) -> SubCommand::Action {
    struct Args {
        std::string secretFile, publicFile;
    };
    auto a = std::make_shared<Args>();
    cmd.add_option("secret-key-file", a->secretFile, "where the secret key goes (mode 0600)")->required();
    cmd.add_option("public-key-file", a->publicFile, "where the public key goes")->required();
    return [a] { return RunKeygen(a->secretFile, a->publicFile); };
});

QB_PACK_VERB("version", "print a version file readably (and check its signature)", [](CLI::App& cmd) -> SubCommand::Action {
    struct Args {
        std::string file, publicKey;
    };
    auto a = std::make_shared<Args>();
    cmd.add_option("version-file", a->file, "the version file")->required();
    cmd.add_option("--public-key", a->publicKey, "check <version-file>.sig with this public key");
    return [a] { return RunVersion(a->file, a->publicKey); };
});

}  // namespace host
