#pragma once
// Loads a Local handle of any type but Bundle (address = asset path): maps the path to its
// bundle through the asset-path catalogue, requests that bundle as a Local bundle handle (this
// handle then holds a reference on it), loads the asset by its full path from the bundle,
// synchronously or in a routine on the Scheduler, and preloads the skeletal data the asset uses
// (an object template's armatures, or a skeletal-data asset itself) with the skeletal-data
// factory before completing the handle.
//
// An asset whose skeletal data has no skeleton file, or whose parse fails (logged), counts
// as preloaded: the factory never calls back for those, and the load completes all the same.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/SkeletalDataAsset.h"
#include "engine/scene/RoutineHandle.h"
#include "engine/skeletal/SkeletonData.h"
#include "shell/res/ResLoader.h"

namespace Framework {

class LocalCommonResLoader : public ResLoader {
public:
    static constexpr const char* NoBundleError = "can not find bundle name, url: ";
    static constexpr const char* AssetNullPrefix = "Resource asset is null: ";
    static constexpr float ArmatureScale = 0.01f;
    static constexpr float TextureScale = 1.0f;

    explicit LocalCommonResLoader(TovikResource::Ptr resource);

    void OnStart() override;
    void OnCancel() override;

    void OnBundleLoaded(const TovikResource::Ptr& bundle);
    void OnAssetLoaded(const std::shared_ptr<engine::Asset>& asset);
    void OnSkeletonDataLoaded(std::shared_ptr<engine::skeletal::SkeletonData> data);
    void OnSkeletonDataFailed(const std::string& error);

private:
    TovikResource::Callback BundleListener();
    void LoadAsset();
    void Preload();
    void SkeletonDone();
    static engine::Routine LoadRoutine(std::shared_ptr<LocalCommonResLoader> self,
                                       std::shared_ptr<engine::AssetBundle> bundle, std::string assetPath);

    std::optional<std::string> _bundleName;
    TovikResource::Ptr _resourceBundle;
    engine::RoutineHandle _routine;
    std::shared_ptr<engine::Asset> _tempAsset;
    std::vector<std::shared_ptr<engine::SkeletalDataAsset>> _listSkeletonData;
    std::int32_t _semaphore = 0;
};

}  // namespace Framework
