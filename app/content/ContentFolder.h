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
#include <filesystem>
#include <optional>
#include <string>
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

private:
    struct Listed {
        File file;
        bool inside;  // false: a link to something outside the folder
    };
    bool Inside(const std::filesystem::path& p) const;
    std::vector<Listed> Walk(const std::filesystem::path& folder) const;
    const std::vector<Listed>& All();

    std::filesystem::path root_;
    std::optional<std::vector<Listed>> all_;
};

}  // namespace host
