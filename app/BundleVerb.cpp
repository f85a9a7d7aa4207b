// "quillbay pack bundle <out.ab> <content-folder> <asset-path>..." builds one bundle from
// files of a content folder; "quillbay pack lsbundle <file.ab>" lists a bundle's index.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/SubCommand.h"
#include "engine/assets/AssetKind.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/BundleWriter.h"
#include "engine/core/Errors.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// An asset path names a file (or a folder of files) inside the content folder: relative,
// no ".." step, and no link leading out of the folder.
std::vector<std::pair<std::string, fs::path>> Resolve(const fs::path& root, const std::string& assetPath) {
    // Joining an absolute path onto root with "/" would drop root altogether, and an empty one
    // would name the content folder itself, so both are refused before the join below.
    if (assetPath.empty() || fs::path(assetPath).is_absolute())
        throw std::invalid_argument("asset path \"" + assetPath + "\" must be relative to the content folder");
    // Whole steps are compared as written: "a/../b" is refused although it stays inside, while a
    // file called "..b" passes.
    for (const auto& part : fs::path(assetPath))
        if (part == "..") throw std::invalid_argument("asset path \"" + assetPath + "\" climbs out of the content folder");
    const fs::path file = root / assetPath;
    std::error_code ec;
    // Links are resolved first and only then is the result compared with root, which therefore has
    // to be canonical already. With root "/c", a link "/c/x" to "/d/y" resolves to "/d/y", whose
    // relative form "../d/y" starts with ".." and fails.
    auto inside = [&](const fs::path& p) {
        fs::path real = fs::weakly_canonical(p, ec);
        auto rel = real.lexically_relative(root);
        return !ec && !rel.empty() && *rel.begin() != "..";
    };
    if (!fs::exists(file, ec)) throw std::invalid_argument("no file \"" + assetPath + "\" in " + root.string());
    if (!inside(file)) throw std::invalid_argument("asset path \"" + assetPath + "\" leads out of the content folder");
    std::vector<std::pair<std::string, fs::path>> out;
    if (fs::is_regular_file(file, ec)) {
        // The normalised name is what the bundle stores, so "ui/./a.png" and "ui/a.png" become the
        // same entry and RunBundle can see the repeat.
        out.emplace_back(fs::path(assetPath).lexically_normal().generic_string(), file);
        return out;
    }
    if (!fs::is_directory(file, ec)) throw std::invalid_argument("\"" + assetPath + "\" is neither a file nor a folder");
    // A listing error ends the loop through ec and is raised after it, so a partial list is not
    // returned. Links to files outside the folder are skipped silently here, whereas one named
    // directly raises above.
    for (fs::recursive_directory_iterator it(file, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || !inside(it->path())) continue;
        out.emplace_back(it->path().lexically_relative(root).generic_string(), it->path());
    }
    if (ec) throw engine::IOError("cannot list \"" + file.string() + "\": " + ec.message());
    // Directory iteration has no defined order; sorting makes the files of a folder go into the
    // bundle in the same order on every machine.
    std::sort(out.begin(), out.end());
    return out;
}

struct BundleArgs {
    std::string out;
    std::string content;
    std::vector<std::string> assetPaths;
};

// Failures leave in two ways: an engine::Error is printed and gives 1, while the
// std::invalid_argument raised for a bad folder or asset path passes on to the caller. The bundle
// is written only after every named path has been resolved and added.
int RunBundle(const BundleArgs& a) {
    const std::string& out = a.out;
    std::error_code ec;
    // Resolve compares link-free paths with this one. Were the content folder itself reached
    // through a link and left unresolved, all its files would seem to lie outside it.
    const fs::path root = fs::weakly_canonical(a.content, ec);
    if (ec || !fs::is_directory(root)) throw std::invalid_argument("\"" + a.content + "\" is not a folder");
    try {
        engine::BundleWriter writer;
        std::uintmax_t bytes = 0;
        for (const std::string& named : a.assetPaths) {
            for (const auto& [assetPath, file] : Resolve(root, named)) {
                if (writer.Contains(assetPath)) continue;  // named twice (a file and its folder)
                writer.AddFile(assetPath, file.string());
                // Counted after the check for repeats, so a file named twice adds its size once.
                bytes += fs::file_size(file);
            }
        }
        writer.Write(out);
        std::printf("wrote %s: %zu assets, %ju bytes of asset data\n", out.c_str(), writer.count(), bytes);
        return 0;
    } catch (const engine::Error& e) {
        std::fprintf(stderr, "quillbay pack bundle: %s\n", e.what());
        return 1;
    }
}

int RunListBundle(const std::string& path) {
    std::string error;
    auto file = engine::BundleFile::Open(path, error);
    if (!file) {
        std::fprintf(stderr, "quillbay pack lsbundle: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf("%-9s %12s %12s  %s\n", "kind", "length", "offset", "asset path");
    for (const auto& e : file->entries())
        std::printf("%-9s %12llu %12llu  %s\n", engine::AssetKindName(e.kind), static_cast<unsigned long long>(e.length),
                    static_cast<unsigned long long>(e.offset), e.path.c_str());
    std::printf("%zu assets, %llu bytes\n", file->entries().size(), static_cast<unsigned long long>(file->fileSize()));
    return 0;
}

}  // namespace

QB_PACK_VERB("bundle", "build one bundle from files of a content folder", [](CLI::App& cmd) -> SubCommand::Action {
    // The options write into these fields when the command line is parsed, after this function has
    // returned; the action's copy of the pointer keeps them alive until then.
    auto a = std::make_shared<BundleArgs>();
    cmd.add_option("out.ab", a->out, "the bundle file to write")->required();
    cmd.add_option("content-folder", a->content, "the folder the asset paths are relative to")->required();
    // Bound to a vector, this positional takes all the arguments that remain, so it has to stay
    // the last one.
    cmd.add_option("asset-path", a->assetPaths, "files to add; a folder adds every file below it")->required();
    return [a] { return RunBundle(*a); };
});
QB_PACK_VERB("lsbundle", "list the index of a bundle file", [](CLI::App& cmd) -> SubCommand::Action {
    auto path = std::make_shared<std::string>();
    cmd.add_option("file.ab", *path, "the bundle file")->required();
    return [path] { return RunListBundle(*path); };
});

}  // namespace host
