#pragma once
// An asynchronous asset load from a bundle (LoadAssetAsync, LoadAllAssetsAsync). Done at a
// frame tick after the worker has read and decoded the bytes; asset() is the loaded asset or
// nullptr, allAssets() every asset a LoadAllAssetsAsync loaded.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/AsyncOperation.h"

namespace engine {

class AssetBundleRequest : public AsyncOperation {
public:
    explicit AssetBundleRequest(std::string path) : path_(std::move(path)) {}

    bool IsDone() const override { return done_; }
    // The asset path asked for; empty for a load of all assets.
    const std::string& path() const { return path_; }
    const std::shared_ptr<Asset>& asset() const { return asset_; }
    const std::vector<std::shared_ptr<Asset>>& allAssets() const { return all_; }

    // Main thread, by the bundle layer.
    void Complete(std::shared_ptr<Asset> asset) {
        asset_ = std::move(asset);
        done_ = true;
    }
    void CompleteAll(std::vector<std::shared_ptr<Asset>> assets) {
        all_ = std::move(assets);
        asset_ = all_.empty() ? nullptr : all_.front();
        done_ = true;
    }

private:
    std::string path_;
    std::shared_ptr<Asset> asset_;
    std::vector<std::shared_ptr<Asset>> all_;
    bool done_ = false;
};

}  // namespace engine
