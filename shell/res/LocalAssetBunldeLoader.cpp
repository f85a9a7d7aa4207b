/*
 * Opens a bundle once the bundles it depends on have answered. OnStart looks up the dependency
 * list, refuses a cycle, sets a counter to the length of the list and requests the names;
 * OnDependLoaded records an answer on the handle and counts down, and at zero OpenBundle reads the
 * file. In synchronous mode all of this can happen inside OnStart, so the counter must be set
 * before the first request. OnCancel undoes whichever stage is running: outstanding requests, or
 * the routine that opens the file.
 */
#include "shell/res/LocalAssetBunldeLoader.h"

#include <unordered_set>
#include <utility>

#include "engine/assets/AssetBundle.h"
#include "engine/scene/RoutineWait.h"
#include "shell/res/FileUtil.h"
#include "shell/res/ResManager.h"

namespace Framework {

LocalAssetBunldeLoader::LocalAssetBunldeLoader(TovikResource::Ptr resource_) : ResLoader(std::move(resource_)) {}

TovikResource::Callback LocalAssetBunldeLoader::DependListener() {
    auto self = std::static_pointer_cast<LocalAssetBunldeLoader>(shared_from_this());
    return TovikResource::Callback::BindWeak<&LocalAssetBunldeLoader::OnDependLoaded>(self);
}

// Walks the catalogue with an explicit stack, where path names the bundles from the start down to
// the one being looked at. If A lists B and C, B lists nothing and C lists A, then B is pushed and
// dropped again, C is pushed, and the result is A, C, A. A cycle that does not lead back to the
// start, such as B and C listing each other below A, yields an empty result, because seen stops
// the walk.
std::vector<std::string> LocalAssetBunldeLoader::FindCycle() const {
    auto manager = ResManager::instance();
    const ResDependData* catalogue = manager->resDependData.get();
    if (!catalogue || !resource) return {};
    const std::string& start = resource->url;
    // Depth-first over the catalogue with the current path kept, each bundle entered once.
    std::unordered_set<std::string> seen;
    std::vector<std::string> path{start};
    struct Frame {
        const std::vector<std::string>* list;
        std::size_t next;
    };
    std::vector<Frame> stack;
    if (const auto* l = catalogue->GetDepends(start)) stack.push_back({l, 0});
    seen.insert(start);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= f.list->size()) {
            stack.pop_back();
            path.pop_back();
            continue;
        }
        // The reference points into the catalogue's list and not into the frame, so it stays valid
        // when the push below moves the frames.
        const std::string& name = (*f.list)[f.next++];
        if (name == start) {
            path.push_back(name);
            return path;
        }
        if (!seen.insert(name).second) continue;
        path.push_back(name);
        if (const auto* l = catalogue->GetDepends(name)) stack.push_back({l, 0});
        else path.pop_back();
    }
    return {};
}

void LocalAssetBunldeLoader::OnStart() {
    if (!resource) return;
    auto manager = ResManager::instance();
    _listDepend = nullptr;
    if (manager->resDependData) {
        _dependCatalogue = manager->resDependData;
        _listDepend = manager->resDependData->GetDepends(resource->url);
    }
    if (!_listDepend || _listDepend->empty()) {
        OpenBundle();
        return;
    }
    if (std::vector<std::string> cycle = FindCycle(); !cycle.empty()) {
        std::string text = CycleError;
        for (std::size_t i = 0; i < cycle.size(); ++i) text += (i ? " -> " : "") + cycle[i];
        OnFail(text);
        return;
    }
    const std::vector<std::string> names = *_listDepend;
    // The full count is set before any request. Counting up per request would let a dependency
    // that answers inside Load bring the counter to zero and open the bundle while later names
    // were still unrequested.
    _semaphore = static_cast<std::int32_t>(names.size());
    const ResLoadType loadType = resource->loadType;
    const bool dontDispose = resource->dontDispose;
    auto keep = shared_from_this();
    for (const std::string& name : names) {
        if (!isLoading || !resource) break;  // failed within an earlier dependency's request
        manager->Load(name, ResStorageType::Local, DependListener(), loadType, dontDispose);
    }
}

void LocalAssetBunldeLoader::OnDependLoaded(const TovikResource::Ptr& depend) {
    if (!resource || !depend) return;
    if (depend->HasError()) {
        auto keep = shared_from_this();
        Cancel();
        OnFail(*depend->error);
        return;
    }
    // Recorded before the countdown, so the handle already has its dependencies when the last
    // answer opens the bundle.
    resource->AddDepend(depend);
    --_semaphore;
    if (_semaphore <= 0) OpenBundle();
}

void LocalAssetBunldeLoader::OpenBundle() {
    if (!resource) return;
    const std::string path = FileUtil::GetBundleFilePath(resource->url);
    if (resource->loadType == ResLoadType::Synchronize) {
        OnSuccess(std::static_pointer_cast<engine::Asset>(engine::AssetBundle::LoadFromFile(path)));
        return;
    }
    engine::Component* host = RoutineHost();
    if (!host) {
        OnFail(NoSchedulerError);
        return;
    }
    auto self = std::static_pointer_cast<LocalAssetBunldeLoader>(shared_from_this());
    _routine = host->StartRoutine(OpenRoutine(self, path));
}

engine::Routine LocalAssetBunldeLoader::OpenRoutine(std::shared_ptr<LocalAssetBunldeLoader> self, std::string path) {
    std::shared_ptr<engine::AssetBundleCreateRequest> request = engine::AssetBundle::LoadFromFileAsync(path);
    co_await engine::WaitFor(std::static_pointer_cast<const engine::AsyncOperation>(request));
    std::shared_ptr<engine::Asset> bundle = request->assetBundle();
    // OnCancel empties _routine, so an empty handle here means the load was taken back while the
    // request was under way, and the bundle that arrived anyway takes the other path. Clearing the
    // handle before OnSuccess keeps a cancel made from its callbacks from stopping a routine that
    // is already finishing.
    if (!self->_routine.empty()) {
        self->_routine = {};
        self->OnSuccess(bundle);
    } else {
        self->OnSuccessAfterCancel(bundle);
    }
}

void LocalAssetBunldeLoader::OnCancel() {
    if (_semaphore > 0 && _listDepend) {
        auto manager = ResManager::instance();
        const TovikResource::Callback listener = DependListener();
        const std::vector<std::string> names = *_listDepend;
        for (const std::string& name : names) manager->Cancel(name, listener);
    }
    if (!_routine.empty()) {
        // The member is emptied before StopRoutine, so OpenRoutine sees the cancellation should it
        // still resume.
        engine::RoutineHandle r = std::move(_routine);
        _routine = {};
        if (engine::Component* host = RoutineHost()) host->StopRoutine(r);
    }
}

}  // namespace Framework

