#pragma once
// The checks a content change passes before it is published ("quillbay pack check", and the
// same inside "pack publish"): what would break an app that takes the update is refused here,
// on the author's machine, not found at a child's next start.
//
// The folder holds the files of the change as they go below the version cache (scripts under
// 64/Lua/, bundles under Res/).
// - Every ".lua" and ".lua.bytes" file is compiled with LuaJIT as the shell loads a downloaded
//   script (text only): a syntax error is a problem "<file>:<line>: <message>".
// - With an app package (its version.txt and Res/ catalogues), every bundle of the change is
//   held against the package's catalogues, which the app reads from its package only: the
//   bundle must be one the catalogues name, hold exactly the asset paths they put in it, and
//   every asset it refers to must lie in it or in a bundle its dependencies open first. A
//   catalogue file in the change must equal the package's. Each difference is a problem that
//   says what differs and what to do.
// Everything read is capped: a script at 16 MiB, a catalogue at 64 MiB, a version file at
// 4 MiB, a key file at 4 KiB, an asset decoded for its references at 256 MiB.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/update/VersionSignature.h"

namespace host {

// A change refused by the checks: one line per problem (what() joins them).
struct ContentRefused : std::invalid_argument {
    explicit ContentRefused(std::vector<std::string> list);
    std::vector<std::string> problems;
};

class ContentCheck {
public:
    struct Options {
        std::string folder;         // the changed files
        std::string packageFolder;  // empty: no catalogue checks
    };
    struct Result {
        std::vector<std::string> problems;  // one line each, naming the file
        std::vector<std::string> warnings;
        int scripts = 0;  // Lua files compiled
        int bundles = 0;  // bundles held against the catalogues
        // From the package, when one was given and they could be read.
        std::string packageAppVersion;
        std::optional<Framework::VersionSignature::PublicKey> packagePublicKey;
        bool ok() const { return problems.empty(); }
    };

    static constexpr std::uintmax_t MaxScriptBytes = 16u << 20;
    static constexpr std::uintmax_t MaxCatalogueBytes = 64u << 20;
    static constexpr std::uintmax_t MaxVersionFileBytes = 4u << 20;
    static constexpr std::uintmax_t MaxKeyFileBytes = 4u << 10;
    static constexpr std::uintmax_t MaxDecodedAssetBytes = 256u << 20;

    // Runs every check and collects every problem; throws std::invalid_argument only when the
    // folder is not a folder.
    static Result Run(const Options& options);

    // Empty when value is a version text the app can order ("1.0.2": at least three decimal
    // numbers, each at most 2147483647, separated by "."); else why not, naming the option.
    static std::string VersionTextProblem(const std::string& option, const std::string& value);

    // The whole file, or std::invalid_argument naming it when it is missing, not a regular
    // file, unreadable or larger than cap.
    static std::string ReadCapped(const std::string& path, std::uintmax_t cap);
};

}  // namespace host
