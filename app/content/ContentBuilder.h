#pragma once
// Builds the bundles and catalogues of an app package from a content folder and a build
// description (BuildDescription).
//
// Plan() does all the reading and checking and writes nothing: it selects every bundle's
// files, refuses an asset given to two bundles, decodes every asset as the engine would load
// it (so a broken image or template fails the build, not the app), collects the assets'
// references (a template's assets, a material's textures, a skeletal manifest's files) and
// turns references into another bundle into dependencies. A reference to an asset that no
// bundle holds, and a cycle of dependencies, are refused. Redundant dependencies (ones that
// another direct dependency lists itself) are removed.
//
// Write(out) then writes <out>/Res: every bundle file, "assetPathData.bytes",
// "dependenciesData.bytes", "addonPackageData.bytes" and "addonDetailData.bytes". Everything
// is written into a temporary folder beside Res first and swapped in at the end, so a failed
// build leaves the previous Res as it was. Files in the previous Res that no build made
// (neither a catalogue nor a bundle its catalogue names) are carried over; bundles of the
// previous build that this build no longer makes are dropped.
#include <cstdint>
#include <string>
#include <vector>

#include "app/content/BuildDescription.h"
#include "app/content/ContentFolder.h"
#include "engine/assets/AssetKind.h"
#include "engine/core/Bytes.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/BuildInAddonData.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"

namespace host {

class ContentBuilder {
public:
    struct Asset {
        std::string assetPath;
        std::filesystem::path file;
        engine::AssetKind kind;
        std::uintmax_t size = 0;
        std::vector<std::string> references;  // asset paths, each once, in document order
    };
    struct Bundle {
        std::string name;
        std::vector<Asset> assets;  // in source order, each source's files sorted
    };

    // The catalogue file names below Res.
    static constexpr const char* kAssetPathFile = "assetPathData.bytes";
    static constexpr const char* kDependFile = "dependenciesData.bytes";
    static constexpr const char* kAddonPackageFile = "addonPackageData.bytes";
    static constexpr const char* kAddonDetailFile = "addonDetailData.bytes";

    // Throws engine::ArgumentError when contentFolder is not a folder.
    ContentBuilder(const std::string& contentFolder, BuildDescription description);

    // Reads and checks the content. Throws engine::ArgumentError listing every problem found
    // (one per line), engine::IOError when a file cannot be read. Writes nothing.
    void Plan();
    // Writes <outFolder>/Res (Plan first, when it has not run). Throws engine::IOError on a
    // failed write, leaving the previous Res untouched.
    void Write(const std::string& outFolder);

    const std::vector<Bundle>& bundles() const { return bundles_; }
    const Framework::ResPathData& resPathData() const { return resPathData_; }
    const Framework::ResDependData& resDependData() const { return resDependData_; }
    const Framework::AddonPackData& addonPackData() const { return addonPackData_; }
    const Framework::BuildInAddonData& buildInAddonData() const { return buildInAddonData_; }

    // The asset paths an asset refers to (a template's assets, a material's textures, a
    // skeletal manifest's files), each once, itself left out; nothing for kinds that refer to
    // nothing. Decodes the bytes as the engine loads them: throws when they do not load.
    static std::vector<std::string> ReferencesOf(engine::AssetKind kind, const std::string& assetPath, const engine::Bytes& bytes);
    // Whether assets of a kind can refer to others (only those are decoded for references).
    static bool CanRefer(engine::AssetKind kind) {
        return kind == engine::AssetKind::Template || kind == engine::AssetKind::Material || kind == engine::AssetKind::Skeletal;
    }

    std::size_t AssetCount() const;
    std::size_t DependencyCount() const;
    // Several lines: the totals, then one line per bundle with its assets and dependencies.
    std::string Summary(const std::string& resFolder) const;

private:
    void SelectAssets(std::vector<std::string>& problems);
    void ReadReferences(std::vector<std::string>& problems);
    void FindDependencies(std::vector<std::string>& problems);
    void CheckCycles();
    void WriteInto(const std::filesystem::path& folder) const;

    ContentFolder content_;
    BuildDescription description_;
    bool planned_ = false;
    std::vector<Bundle> bundles_;
    Framework::ResPathData resPathData_;
    Framework::ResDependData resDependData_;
    Framework::AddonPackData addonPackData_;
    Framework::BuildInAddonData buildInAddonData_;
    // Why a bundle depends on another: the first asset and reference that made the edge.
    struct Cause {
        std::string from, to, asset, reference;
    };
    std::vector<Cause> causes_;
};

}  // namespace host
