#pragma once
// An opened bundle file. Opening reads the index only; assets are read from the file and
// decoded when they are loaded, and a loaded asset is kept (and returned again) until the
// bundle is unloaded with its objects or the asset is freed as unused.
//
// A bundle stays open (the engine holds it) until Unload. A file that is missing, truncated,
// not a bundle, or whose index points outside the file opens as nullptr, with a warning that
// names the file. A bundle file that is already open (the same file, by device and inode,
// whatever path names it) is refused the same way until the open one is unloaded.
//
// Loading resolves an asset's references through the open bundles (this bundle first, then
// the others in the order they were opened): a material's textures, a template's assets, a
// skeletal manifest's files. Main thread only; the asynchronous forms read and decode on a
// worker thread and complete at a frame tick (engine::FrameSystems).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundleCreateRequest.h"
#include "engine/assets/AssetBundleRequest.h"
#include "engine/assets/AssetKind.h"

namespace engine {

class BundleFile;
class TextAsset;

class AssetBundle : public Asset, public std::enable_shared_from_this<AssetBundle> {
public:
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
    // Opens a bundle from its file image in memory (a downloaded bundle file), named name; the
    // image is copied into an anonymous in-memory file. nullptr, with a warning that names the
    // bundle, when the bytes are not a bundle.
    static std::shared_ptr<AssetBundle> LoadFromMemory(const std::vector<std::uint8_t>& bytes, const std::string& name);

    // The open bundles in the order they were opened.
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
    static void UnloadAllAssetBundles(bool unloadAllObjects);
    // The earliest opened bundle that holds assetPath, or nullptr.
    static std::shared_ptr<AssetBundle> FindBundleContaining(const std::string& assetPath);

    // The file path it was opened from; name() is the file name.
    const std::string& filePath() const { return filePath_; }

    bool Contains(const std::string& assetPath) const;
    // Every asset path, in the order the bundle stores them.
    std::vector<std::string> GetAllAssetNames() const;
    std::optional<AssetKind> GetAssetKind(const std::string& assetPath) const;

    // The asset, or nullptr when the bundle has no such entry, the bundle was unloaded, or
    // the bytes cannot be read or decoded (those log a warning naming bundle and asset).
    std::shared_ptr<Asset> LoadAsset(const std::string& assetPath);
    template <class T>
    std::shared_ptr<T> LoadAsset(const std::string& assetPath) {
        return std::dynamic_pointer_cast<T>(LoadAsset(assetPath));
    }
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& assetPath);
    // Every asset that loads, in stored order.
    std::vector<std::shared_ptr<Asset>> LoadAllAssets();
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync();

    // Closes the bundle. With unloadAllLoadedObjects every asset loaded from it is destroyed
    // (handles still held read as destroyed); without, they stay alive until unused.
    void Unload(bool unloadAllLoadedObjects);

    // Bytes read from the bundle file so far (the index on open, then the assets loaded).
    std::uint64_t bytesRead() const;
    std::uint64_t ownerId() const { return ownerId_; }

    const char* TypeName() const override { return "AssetBundle"; }

    AssetBundle(std::string filePath, std::shared_ptr<BundleFile> file);  // use LoadFromFile
    ~AssetBundle() override;

protected:
    void OnDestroy() override;

private:
    static std::shared_ptr<AssetBundle> Adopt(const std::string& path, std::shared_ptr<BundleFile> file,
                                              const std::string& error);
    std::shared_ptr<Asset> Cached(const std::string& assetPath) const;
    // Registers a freshly decoded asset and resolves its references.
    std::shared_ptr<Asset> Admit(const std::string& assetPath, std::shared_ptr<Asset> asset);
    void Resolve(const std::shared_ptr<Asset>& asset);
    std::shared_ptr<Asset> ResolveReference(const std::string& assetPath);
    std::shared_ptr<TextAsset> ResolveText(const std::string& assetPath);
    void WarnLoad(const std::string& assetPath, const std::string& reason) const;

    std::string filePath_;
    std::shared_ptr<BundleFile> file_;
    std::uint64_t ownerId_;
    bool unloadObjects_ = false;
    std::unordered_map<std::string, std::weak_ptr<Asset>> loaded_;
};

}  // namespace engine
