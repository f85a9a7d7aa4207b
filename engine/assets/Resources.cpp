/*
 * Turns paths below the Resources folder into assets, either decoded by kind or wrapped unchanged
 * as text. Load and LoadTextAsset take the same route: check the path, find the file, try the
 * cache, read, build, then cache and register the result; when no file is found they turn to the
 * engine's built-in data. The caches hold weak pointers, so they never keep an asset alive
 * themselves. Freeing unused assets is deferred: requests queue up, and a frame callback serves
 * them together.
 */
#include "engine/assets/Resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetRegistry.h"
#include "engine/assets/BuiltInResources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Errors.h"
#include "engine/core/FrameSystems.h"
#include "engine/log/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// One file can be loaded both ways, so each form has its own map. LoadTextAsset casts what it
// finds in asText without a check, so nothing but a TextAsset may be stored there.
struct Cache {
    std::unordered_map<std::string, std::weak_ptr<Asset>> byKind;
    std::unordered_map<std::string, std::weak_ptr<Asset>> asText;
};

Cache& C() {
    static Cache c;
    return c;
}

class UnloadUnusedOperation : public AsyncOperation {
public:
    bool IsDone() const override { return done; }
    float Progress() const override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

struct Unloads {
    std::vector<std::shared_ptr<UnloadUnusedOperation>> pending;
    // Set once RunUnloads has been added to the frame systems, so that it is not added again.
    bool registered = false;
};

Unloads& U() {
    static Unloads u;
    return u;
}

void RunUnloads() {
    auto& u = U();
    if (u.pending.empty()) return;
    // The list is taken over before freeing, so a request that arrives meanwhile waits for the
    // next run. One FreeUnused call serves every operation taken, and each is marked done only
    // after it returns.
    auto ops = std::move(u.pending);
    u.pending.clear();
    AssetRegistry::FreeUnused();
    for (auto& op : ops) op->done = true;
}

// A relative path with no ".." component; the file's full path, or empty.
bool IsSafeRelative(const std::string& path) {
    // A NUL would end the name early for the operating system, and a backslash is a separator on
    // some platforms.
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
        return false;
    // Compares whole components, so "a/../b" is refused but "a..b/c" passes.
    for (const auto& part : fs::path(path))
        if (part == "..") return false;
    return true;
}

// An entry whose asset has expired or is no longer live counts as a miss; it stays in the map
// until a later load overwrites it.
std::shared_ptr<Asset> Live(const std::unordered_map<std::string, std::weak_ptr<Asset>>& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return nullptr;
    auto a = it->second.lock();
    return Asset::IsLive(a) ? a : nullptr;
}

// An empty file is a success with no bytes; false means that opening or reading failed.
bool ReadFile(const std::string& file, Bytes& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The engine's built-in resource of a path that the app package does not have (cached under
// a key no file path can take).
std::shared_ptr<Asset> LoadBuiltIn(const std::string& path, bool asText) {
    std::string rel;
    std::span<const std::uint8_t> data;
    if (!BuiltInResources::Find(path, &rel, &data)) return nullptr;
    auto& map = asText ? C().asText : C().byKind;
    // Keyed by the name the lookup reports, not the one asked for, so different requests that lead
    // to the same resource share an entry.
    const std::string key = "\x01built-in/" + rel;
    if (auto a = Live(map, key)) return a;
    Bytes bytes(data.begin(), data.end());
    std::shared_ptr<Asset> asset;
    if (asText) {
        asset = std::make_shared<TextAsset>(std::move(bytes), rel);
        asset->SetAssetPath(rel);
    } else {
        try {
            asset = AssetDecoder::Decode(AssetKindFromPath(rel), rel, bytes);
        } catch (const std::exception& e) {
            Log::Warning("Resources: cannot load the built-in '" + rel + "': " + e.what());
            // Nothing is cached on failure, so the next request tries again.
            return nullptr;
        }
    }
    map[key] = asset;
    AssetRegistry::Add(asset, AssetRegistry::kResources);
    return asset;
}

}  // namespace

std::string Resources::RootFolder() { return AppFolders::dataPath() + "/Resources"; }

std::string Resources::FindFile(const std::string& path) {
    if (!IsSafeRelative(path)) return {};
    // With an error code, a missing or unreadable folder ends in an empty result instead of an
    // exception.
    std::error_code ec;
    fs::path full = fs::path(RootFolder()) / path;
    if (fs::is_regular_file(full, ec)) return full.string();
    // Anything after a dot in the last component counts as an extension: "Hero.v2" is not
    // completed to "Hero.v2.json".
    if (fs::path(path).has_extension()) return {};
    // Without an extension: the first file (by name) whose name without extension matches.
    fs::path folder = full.parent_path();
    std::string stem = full.filename().string();
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // The stem drops the last extension only, so "Hero" matches "Hero.json" but not
        // "Hero.skel.json".
        if (it->path().stem().string() == stem && it->path().has_extension()) matches.push_back(it->path().string());
    }
    if (matches.empty()) return {};
    // Directory order is unspecified; sorting makes the choice repeatable, with "Hero.json" before
    // "Hero.png".
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

std::shared_ptr<Asset> Resources::Load(const std::string& path) {
    if (!IsSafeRelative(path)) {
        Log::Warning("Resources: refused the path '" + path + "' (it must be relative and stay inside the Resources folder)");
        return nullptr;
    }
    std::string file = FindFile(path);
    if (file.empty()) return LoadBuiltIn(path, false);
    // The key is the file found, so a path with and without its extension reaches the same asset.
    if (auto a = Live(C().byKind, file)) return a;
    Bytes bytes;
    if (!ReadFile(file, bytes)) {
        Log::Warning("Resources: cannot read '" + file + "'");
        return nullptr;
    }
    // Taken from the file found rather than the argument, because the kind is read from the
    // extension, which the argument may lack.
    std::string rel = fs::relative(file, RootFolder()).generic_string();
    std::shared_ptr<Asset> asset;
    try {
        asset = AssetDecoder::Decode(AssetKindFromPath(rel), rel, bytes);
    } catch (const std::exception& e) {
        Log::Warning("Resources: cannot load '" + file + "': " + e.what());
        return nullptr;
    }
    // Assigns rather than inserts, since a dead entry may still stand under this key.
    C().byKind[file] = asset;
    AssetRegistry::Add(asset, AssetRegistry::kResources);
    return asset;
}

std::shared_ptr<TextAsset> Resources::LoadTextAsset(const std::string& path) {
    if (!IsSafeRelative(path)) {
        Log::Warning("Resources: refused the path '" + path + "' (it must be relative and stay inside the Resources folder)");
        return nullptr;
    }
    std::string file = FindFile(path);
    // The cast holds because asking for text makes LoadBuiltIn use the asText map and build a
    // TextAsset.
    if (file.empty()) return std::static_pointer_cast<TextAsset>(LoadBuiltIn(path, true));
    if (auto a = Live(C().asText, file)) return std::static_pointer_cast<TextAsset>(a);
    Bytes bytes;
    if (!ReadFile(file, bytes)) {
        Log::Warning("Resources: cannot read '" + file + "'");
        return nullptr;
    }
    std::string rel = fs::relative(file, RootFolder()).generic_string();
    auto text = std::make_shared<TextAsset>(std::move(bytes), rel);
    text->SetAssetPath(rel);
    C().asText[file] = text;
    AssetRegistry::Add(text, AssetRegistry::kResources);
    return text;
}

void Resources::UnloadAsset(const std::shared_ptr<Asset>& asset) {
    if (!asset) return;
    if (std::dynamic_pointer_cast<AssetBundle>(asset))
        throw ArgumentError("Resources.UnloadAsset: '" + asset->name() + "' is a bundle; unload it with AssetBundle::Unload");
    // An asset that the registry does not destroy is destroyed directly. The cache entry is left
    // behind for Live to reject.
    if (!AssetRegistry::DestroyAsset(asset.get())) asset->Destroy();
}

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
    auto& u = U();
    if (!u.registered) {
        u.registered = true;
        FrameSystems::Add(&RunUnloads);
    }
    // The queue shares ownership, so the request is carried out even if the caller drops the
    // operation.
    auto op = std::make_shared<UnloadUnusedOperation>();
    u.pending.push_back(op);
    return op;
}

}  // namespace engine
