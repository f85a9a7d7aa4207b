#pragma once
// The content folder of a build: turns the asset paths and patterns of a bundle's sources
// into the files they name. Asset paths are relative to the folder and use "/".
//
// - A path without wildcards names a file, or a folder whose files below it all count
//   (names beginning with "." are skipped there).
// - A pattern matches the asset paths of files: "*" any run of characters within one step,
//   "?" one character, "[...]" a set; "**" as a whole step matches any number of steps. A
//   wildcard does not match a leading "." of a name.
// Results are sorted by asset path. Nothing may lead out of the folder: a link whose target
// lies outside is refused when a source names it.
//
// The folder is walked once, on the first source that needs it; folders and patterns are then
// answered from that sorted listing (a pattern looks only at the files below its leading steps
// without wildcards), so a build costs the size of the folder plus what its sources select,
// not sources times files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

class ContentFolder {
public:
    struct File {
        std::string assetPath;       // relative, "/"-separated
        std::filesystem::path path;  // on disk
    };

    // Throws engine::ArgumentError when root is not a folder.
    explicit ContentFolder(const std::string& root);

    const std::filesystem::path& root() const { return root_; }

    // The files a source names. Throws engine::ArgumentError when it names nothing, is not a
    // relative path inside the folder, or leads out of it; engine::IOError when a folder
    // cannot be listed.
    std::vector<File> Select(const std::string& source);

    static bool HasWildcard(const std::string& source);
    // Whether assetPath matches pattern (both "/"-separated).
    static bool Matches(const std::string& pattern, const std::string& assetPath);

    // A pattern split into its steps once, to be matched against many paths.
    class Pattern {
    public:
        explicit Pattern(std::string_view pattern);
        bool Matches(std::string_view assetPath) const;
        // The leading steps without wildcards, joined with "/" (empty when the first has one).
        const std::string& literalPrefix() const { return prefix_; }
        // The steps without wildcards anywhere in the pattern (every match holds each of them).
        std::vector<std::string> LiteralSteps() const;

    private:
        struct Step {
            std::string text;
            bool any = false;       // "**"
            bool literal = false;   // no wildcard: compared as it is
        };
        bool Match(std::size_t pi, const std::vector<std::string_view>& s, std::size_t si) const;
        std::vector<Step> steps_;
        std::string prefix_;
    };

private:
    struct Listed {
        File file;
        bool inside;  // false: a link to something outside the folder
    };
    bool Inside(const std::filesystem::path& p) const;
    // Every file below folder, sorted; folderInside tells whether folder itself lies inside.
    std::vector<Listed> Walk(const std::filesystem::path& folder, bool folderInside) const;
    const std::vector<Listed>& All();
    // The listed files whose asset path begins with prefix (all of them for an empty prefix).
    std::pair<std::size_t, std::size_t> Range(const std::string& prefix);
    // Indexes into the listing of the files that may match pattern, in listing order: those
    // below its literal prefix, else those holding its rarest literal step, else all.
    std::vector<std::size_t> Candidates(const Pattern& pattern);

    std::filesystem::path root_;
    std::optional<std::vector<Listed>> all_;
    // Step name -> indexes of the listed files that have a step of that name, in order.
    std::optional<std::unordered_map<std::string, std::vector<std::size_t>>> byStep_;
};

}  // namespace host
