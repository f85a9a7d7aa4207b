#pragma once
// What a content build makes: which assets go into which bundle, and the add-ons the app
// package ships. Read from a JSON document:
//
//   {"bundles": {"ui_common.ab": ["Assets/UI/Textures/", "Assets/UI/*.prefab"],
//                "addon_stories/addon_stories.ab": ["Assets/Addons/Stories/**"]},
//    "addons": {"stories": {"version": "100", "resPaths": ["addon_stories"]}}}
//
// Bundles keep the order of the document. A bundle name is a relative path ending in ".ab"
// (".ab" is added when it is missing). A source is an asset path relative to the content
// folder: a file, a folder (every file below it), or a pattern with "*", "?", "[...]" inside
// one path step and "**" as a whole step for any number of steps. An add-on has a version of
// decimal digits and the resource folders that belong to it.
#include <string>
#include <vector>

namespace host {

class BuildDescription {
public:
    struct Bundle {
        std::string name;                  // ends in ".ab"
        std::vector<std::string> sources;  // in the order given
    };
    struct Addon {
        std::string key;
        std::string version;                // decimal digits, fits a signed 32-bit number
        std::vector<std::string> resPaths;  // relative folders, in the order given
    };

    std::vector<Bundle> bundles;
    std::vector<Addon> addons;

    // Parses and checks a description; throws engine::ArgumentError naming the file (origin)
    // and what is wrong.
    static BuildDescription Parse(const std::string& json, const std::string& origin);
    // Reads the file and parses it; engine::IOError when it cannot be read.
    static BuildDescription Load(const std::string& path);

    // A relative path of "/"-separated steps, none empty, "." or "..", without "\" or NUL.
    static bool IsSafeRelativePath(const std::string& path);
};

}  // namespace host
