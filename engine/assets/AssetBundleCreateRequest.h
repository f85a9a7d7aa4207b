#pragma once
// The asynchronous opening of a bundle file (AssetBundle::LoadFromFileAsync). It is done at
// the frame tick after the worker has read the index; assetBundle() is then the opened bundle,
// or nullptr when the file could not be opened (the warning names the file).
#include <memory>
#include <string>

#include "engine/core/AsyncOperation.h"

namespace engine {

class AssetBundle;

class AssetBundleCreateRequest : public AsyncOperation {
public:
    explicit AssetBundleCreateRequest(std::string path) : path_(std::move(path)) {}

    bool IsDone() const override { return done_; }
    const std::string& path() const { return path_; }
    const std::shared_ptr<AssetBundle>& assetBundle() const { return bundle_; }

    // Main thread, by the bundle layer.
    void Complete(std::shared_ptr<AssetBundle> bundle) {
        bundle_ = std::move(bundle);
        done_ = true;
    }

private:
    std::string path_;
    std::shared_ptr<AssetBundle> bundle_;
    bool done_ = false;
};

}  // namespace engine
