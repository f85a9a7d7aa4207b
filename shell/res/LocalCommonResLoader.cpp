/*
 * Loads one asset out of the bundle that the path catalogue names for its address. Control passes
 * from OnStart through OnBundleLoaded and LoadAsset to OnAssetLoaded, which finishes at once for
 * ordinary assets. Templates and skeletal data go on to Preload, which has the armature factory
 * parse their skeletal data before success is reported. _bundleName, _routine and _semaphore mark
 * the stage being waited on, and OnCancel uses the first two to withdraw what is pending.
 */
#include "shell/res/LocalCommonResLoader.h"

#include <exception>
#include <typeinfo>
#include <utility>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/log/Log.h"
#include "engine/scene/RoutineWait.h"
#include "shell/res/ArmatureFactory.h"
#include "shell/res/ResManager.h"

namespace Framework {

LocalCommonResLoader::LocalCommonResLoader(TovikResource::Ptr resource_) : ResLoader(std::move(resource_)) {}

TovikResource::Callback LocalCommonResLoader::BundleListener() {
    auto self = std::static_pointer_cast<LocalCommonResLoader>(shared_from_this());
    return TovikResource::Callback::BindWeak<&LocalCommonResLoader::OnBundleLoaded>(self);
}

void LocalCommonResLoader::OnStart() {
    if (!resource) return;
    auto manager = ResManager::instance();
    const std::string& address = resource->url;
    std::string bundleName;
    if (manager->resPathData) bundleName = manager->resPathData->GetBundleName(address);
    if (bundleName.empty()) {
        OnFail(NoBundleError + address);
        return;
    }
    // Set before Load because the bundle may answer inside that call. OnBundleLoaded clears the
    // name, and assigning it afterwards would make OnCancel withdraw a request that has already
    // been answered.
    _bundleName = bundleName;
    auto keep = shared_from_this();
    manager->Load(bundleName, ResStorageType::Local, BundleListener(), resource->loadType, resource->dontDispose);
}

void LocalCommonResLoader::OnBundleLoaded(const TovikResource::Ptr& bundle) {
    _bundleName.reset();
    if (!resource || !bundle) return;
    auto keep = shared_from_this();
    if (bundle->HasError()) {
        isLoading = false;
        OnCancel();
        OnFail(*bundle->error);
        return;
    }
    _resourceBundle = bundle;
    resource->AddDepend(bundle);
    LoadAsset();
}

void LocalCommonResLoader::LoadAsset() {
    const std::string address = resource->url;
    auto bundle = std::dynamic_pointer_cast<engine::AssetBundle>(_resourceBundle->GetAsset());
    if (!engine::Asset::IsLive(bundle)) {
        // A bundle that is missing or no longer live is reported with the same error as an asset
        // missing from it.
        OnAssetLoaded(nullptr);
        return;
    }
    if (resource->loadType == ResLoadType::Synchronize) {
        OnAssetLoaded(bundle->LoadAsset(address));
        return;
    }
    engine::Component* host = RoutineHost();
    if (!host) {
        OnFail(NoSchedulerError);
        return;
    }
    auto self = std::static_pointer_cast<LocalCommonResLoader>(shared_from_this());
    _routine = host->StartRoutine(LoadRoutine(self, bundle, address));
}

engine::Routine LocalCommonResLoader::LoadRoutine(std::shared_ptr<LocalCommonResLoader> self,
                                                  std::shared_ptr<engine::AssetBundle> bundle, std::string assetPath) {
    std::shared_ptr<engine::AssetBundleRequest> request = bundle->LoadAssetAsync(assetPath);
    co_await engine::WaitFor(std::static_pointer_cast<const engine::AsyncOperation>(request));
    // Cleared first, so that a cancel during the steps below does not try to stop this routine
    // from within itself.
    self->_routine = {};
    self->OnAssetLoaded(request->asset());
}

void LocalCommonResLoader::OnAssetLoaded(const std::shared_ptr<engine::Asset>& asset) {
    if (!resource) return;
    if (!engine::Asset::IsLive(asset)) {
        OnFail(AssetNullPrefix + resource->url);
        return;
    }
    _listSkeletonData.clear();
    if (resource->resType == ResType::Template) {
        if (auto tpl = std::dynamic_pointer_cast<engine::ObjectTemplate>(asset)) {
            for (auto& data : tpl->GetSkeletalDataAssets()) {
                if (!data) continue;
                bool listed = false;
                // Data shared by several parts of a template is listed once: a, b, null, a gives
                // a, b, and so a count of two in Preload. A Template handle whose asset is not an
                // ObjectTemplate leaves the list empty and succeeds without preloading.
                for (const auto& d : _listSkeletonData) listed = listed || d == data;
                if (!listed) _listSkeletonData.push_back(data);
            }
        }
    } else if (typeid(*asset) == typeid(engine::SkeletalDataAsset)) {
        _listSkeletonData.push_back(std::static_pointer_cast<engine::SkeletalDataAsset>(asset));
    } else {
        // The type test above is exact, so an asset of a class derived from SkeletalDataAsset also
        // ends here, without a preload.
        OnSuccess(asset);
        return;
    }
    _tempAsset = asset;
    Preload();
}

void LocalCommonResLoader::Preload() {
    auto keep = shared_from_this();
    Tovik::ArmatureFactory& factory = Tovik::ArmatureFactory::factory();
    if (resource->loadType == ResLoadType::Synchronize) {
        for (const auto& data : _listSkeletonData) {
            try {
                factory.LoadDataSync(data, false, ArmatureScale, TextureScale);
            } catch (const std::exception& e) {
                // The asset itself is loaded; armatures built from it will miss this data.
                engine::Log::Error("LocalCommonResLoader: the skeletal data of " + resource->url + " did not parse: " + e.what());
            }
        }
        _listSkeletonData.clear();
        OnSuccess(_tempAsset);
        return;
    }
    // Counts the whole list up front, including entries without a skeleton file, which the loop
    // takes off itself. With three entries, one of them without a file, the loop accounts for one
    // and the factory's answers for the other two.
    _semaphore = static_cast<std::int32_t>(_listSkeletonData.size());
    if (_semaphore == 0) {
        OnSuccess(_tempAsset);
        return;
    }
    auto self = std::static_pointer_cast<LocalCommonResLoader>(shared_from_this());
    const auto onLoaded = Tovik::ArmatureFactory::Callback::BindWeak<&LocalCommonResLoader::OnSkeletonDataLoaded>(self);
    const auto onFailed = Tovik::ArmatureFactory::ErrorCallback::BindWeak<&LocalCommonResLoader::OnSkeletonDataFailed>(self);
    // SkeletonDone clears the member on the last answer, which may come inside LoadDataAsync while
    // data still refers to an element; the copy keeps that element alive.
    const auto list = _listSkeletonData;
    for (const auto& data : list) {
        if (!isLoading) break;  // finished or cancelled by an earlier answer
        if (!data->skeletonFile) {
            SkeletonDone();  // the factory does not call back for data without skeleton file
            continue;
        }
        factory.LoadDataAsync(data, onLoaded, false, ArmatureScale, TextureScale, onFailed);
    }
}

void LocalCommonResLoader::OnSkeletonDataLoaded(std::shared_ptr<engine::skeletal::SkeletonData> data) {
    (void)data;
    SkeletonDone();
}

// A failed parse counts as an answer like a successful one, so the asset is still delivered and
// the counter cannot stay above zero because of it.
void LocalCommonResLoader::OnSkeletonDataFailed(const std::string& error) {
    (void)error;  // the factory has logged it
    SkeletonDone();
}

void LocalCommonResLoader::SkeletonDone() {
    // Answers that arrive after the load has ended are ignored, since the factory requests
    // themselves are not withdrawn by OnCancel.
    if (!isLoading || !resource) return;
    --_semaphore;
    if (_semaphore > 0) return;
    _listSkeletonData.clear();
    // Taken out of the member before OnSuccess, so the loader holds no leftover reference while
    // the callbacks run.
    std::shared_ptr<engine::Asset> asset = std::move(_tempAsset);
    _tempAsset.reset();
    OnSuccess(asset);
}

// At most one of the first two blocks has work to do, because the bundle name is cleared before
// the asset routine starts. During the preload neither has, and dropping the held asset is all
// that remains.
void LocalCommonResLoader::OnCancel() {
    if (_bundleName) {
        const std::string name = *_bundleName;
        _bundleName.reset();
        ResManager::instance()->Cancel(name, BundleListener());
    }
    if (!_routine.empty()) {
        engine::RoutineHandle r = std::move(_routine);
        _routine = {};
        if (engine::Component* host = RoutineHost()) host->StopRoutine(r);
    }
    _tempAsset.reset();
}

}  // namespace Framework
