/*
 * Creates, indexes and retires loaders, and carries their results to the resource handles. Get
 * reuses the loader indexed under a handle or asks the factory of its storage type for one, and
 * Release unlinks it before disposing it. A derived loader reports through OnSuccess or OnFail,
 * which pack the result into a step for CompleteResource. That method announces completion first
 * and stores the result afterwards, so the handle is held by an extra reference in between.
 */
#include "shell/res/ResLoader.h"

#include <unordered_map>
#include <utility>

#include "engine/core/Errors.h"
#include "shell/core/Scheduler.h"
#include "shell/res/LocalAssetBunldeLoader.h"
#include "shell/res/LocalCommonResLoader.h"
#include "shell/res/RemoteResLoader.h"

namespace Framework {

struct ResLoader::Registry {
    // A std::list keeps the iterators stored in byResource valid while other loaders come and go.
    std::list<Ptr> list;  // creation order
    // handle -> node of list whose loader was made for it (checked against resource on use).
    std::unordered_map<const TovikResource*, std::list<Ptr>::iterator> byResource;
    std::map<ResStorageType, Constructor> constructors{
        {ResStorageType::Local, &ResLoader::CreateLocalLoader},
        {ResStorageType::Remote, &ResLoader::CreateRemoteLoader},
    };

    std::list<Ptr>::iterator Lookup(const TovikResource* key) {
        auto it = byResource.find(key);
        if (it == byResource.end()) return list.end();
        // The key is only an address and does not keep the handle alive, so an entry counts only
        // while its loader still holds that very handle.
        if ((*it->second)->resource.get() != key) {
            // The loader has given the handle back; an older loader of the same handle cannot
            // exist, since Get makes a new one only when none is found.
            byResource.erase(it);
            return list.end();
        }
        return it->second;
    }
};

ResLoader::Registry& ResLoader::registry() {
    static Registry* r = new Registry();  // outlives every static that may still hold loaders
    return *r;
}

// This is the live list: Release erases from it, so a walk that releases loaders must step past an
// element first.
const std::list<ResLoader::Ptr>& ResLoader::listResLoader() { return registry().list; }

// Changing an entry affects loaders made later; Get still returns a loader that already exists for
// a handle.
std::map<ResStorageType, ResLoader::Constructor>& ResLoader::MapType2constructor() { return registry().constructors; }

ResLoader::Ptr ResLoader::Get(const TovikResource::Ptr& resource) {
    if (!resource) throw engine::ArgumentError("ResLoader.Get: the resource is null");
    Registry& r = registry();
    if (auto it = r.Lookup(resource.get()); it != r.list.end()) return *it;
    auto ctor = r.constructors.find(resource->storageType);
    if (ctor == r.constructors.end() || !ctor->second)
        throw engine::ArgumentError("ResLoader.Get: no loader is registered for the storage type " +
                                    std::to_string(static_cast<int>(resource->storageType)) + " of " + resource->url);
    Ptr loader = ctor->second(resource);
    if (!loader) throw engine::InvalidOperationError("ResLoader.Get: the loader factory made no loader for " + resource->url);
    // Registration comes after both checks, so a factory that throws or returns null leaves the
    // list and index unchanged.
    r.list.push_back(loader);
    r.byResource[resource.get()] = std::prev(r.list.end());
    return loader;
}

ResLoader::Ptr ResLoader::Find(const TovikResource::Ptr& resource) {
    if (!resource) return nullptr;
    Registry& r = registry();
    auto it = r.Lookup(resource.get());
    return it == r.list.end() ? nullptr : *it;
}

void ResLoader::Release(const Ptr& loader) {
    if (!loader) return;
    // loader may refer to the list element erased below, so a separate owner is needed until
    // Dispose has run.
    Ptr keep = loader;
    Registry& r = registry();
    if (keep->resource) {
        auto it = r.byResource.find(keep->resource.get());
        // The entry must point at this very loader; otherwise the scan below decides.
        if (it != r.byResource.end() && *it->second == keep) {
            r.list.erase(it->second);
            r.byResource.erase(it);
            // Disposal follows the unlinking, so code run by the handle's release finds the
            // registry already up to date.
            keep->Dispose();
            return;
        }
    }
    // Its handle was given back earlier: a scan of the few active loaders, and of the index,
    // which must not keep a node that leaves the list.
    for (auto it = r.list.begin(); it != r.list.end(); ++it) {
        if (*it != keep) continue;
        for (auto ix = r.byResource.begin(); ix != r.byResource.end();) {
            if (ix->second == it) ix = r.byResource.erase(ix);
            else ++ix;
        }
        r.list.erase(it);
        break;
    }
    // A loader that is not in the list is disposed all the same.
    keep->Dispose();
}

ResLoader::Ptr ResLoader::CreateLocalLoader(const TovikResource::Ptr& resource) {
    if (resource->resType == ResType::Bundle) return std::make_shared<LocalAssetBunldeLoader>(resource);
    return std::make_shared<LocalCommonResLoader>(resource);
}

ResLoader::Ptr ResLoader::CreateRemoteLoader(const TovikResource::Ptr& resource) {
    return std::make_shared<RemoteResLoader>(resource);
}

ResLoader::ResLoader(TovikResource::Ptr resource_)
    : completeEvent(std::make_shared<CompleteEvent>()), resource(std::move(resource_)) {
    // This reference is given back by Dispose or OnSuccessAfterCancel, not by the destructor.
    if (resource) resource->Retain();
}

ResLoader::~ResLoader() = default;

void ResLoader::Dispose() {
    if (resource) {
        // The member is emptied before Release runs, so a repeated or nested Dispose finds null
        // and does not release twice.
        TovikResource::Ptr h = std::move(resource);
        resource.reset();
        h->Release();
    }
    _listenerOwner.reset();
}

void ResLoader::Start() {
    // Set before OnStart because a load can finish inside it, as a refused remote type does;
    // setting it afterwards would overwrite the false written by OnCompleted.
    isLoading = true;
    OnStart();
}

void ResLoader::Cancel() {
    isLoading = false;
    OnCancel();
}

void ResLoader::GetProgress(std::int32_t& current, std::int32_t& total) {
    (void)current;
    (void)total;
    throw engine::InvalidOperationError(NotImplementedError);
}

void ResLoader::OnStart() { throw engine::InvalidOperationError(NotImplementedError); }

void ResLoader::OnCancel() { throw engine::InvalidOperationError(NotImplementedError); }

void ResLoader::OnSuccess(const std::shared_ptr<engine::Asset>& asset) {
    // Null and destroyed assets become failures here, so derived loaders may pass on what they got
    // unchecked.
    if (!engine::Asset::IsLive(asset)) {
        OnFail(AssetNullError);
        return;
    }
    if (!resource) return;
    CompleteResource([asset](const TovikResource::Ptr& h) { h->SetAsset(asset); });
}

void ResLoader::OnSuccess(std::optional<engine::Bytes> bytes) {
    if (!resource) return;
    // A Step is a copyable std::function, so the payload sits behind a shared pointer: copying the
    // step does not copy the bytes, and they can be moved out. The step can therefore deliver them
    // only once.
    auto shared = std::make_shared<std::optional<engine::Bytes>>(std::move(bytes));
    CompleteResource([shared](const TovikResource::Ptr& h) { h->SetBytes(std::move(*shared)); });
}

void ResLoader::OnSuccess(std::optional<std::string> text) {
    if (!resource) return;
    auto shared = std::make_shared<std::optional<std::string>>(std::move(text));
    CompleteResource([shared](const TovikResource::Ptr& h) { h->SetText(std::move(*shared)); });
}

void ResLoader::OnFail(const std::string& errorText) {
    if (!resource) return;
    CompleteResource([errorText](const TovikResource::Ptr& h) { h->SetError(errorText); });
}

void ResLoader::CompleteResource(const Step& step) {
    TovikResource::Ptr h = resource;
    if (!h) return;
    Ptr self = shared_from_this();  // the manager releases this loader while it finishes
    // If the loader holds the sole reference, the count goes from 1 to 2 here, back to 1 when the
    // loader is disposed during OnCompleted, and to 0 after step. Without this, the handle would
    // be given up before its result is stored.
    h->Retain();
    struct ReleaseOnExit {
        TovikResource* handle;
        ~ReleaseOnExit() { handle->Release(); }
    } release{h.get()};
    // Disposal in this call clears resource, which is why step receives h instead of reading the
    // member.
    OnCompleted();
    step(h);
}

void ResLoader::OnSuccessAfterCancel(const std::shared_ptr<engine::Asset>& asset) {
    if (!resource) return;
    Ptr self = shared_from_this();
    TovikResource::Ptr h = resource;
    h->SetAsset(asset);
    h->Release();
    // Cleared after its release, so the Dispose that follows completion does not release the
    // handle again. ResLoader::Release then finds the loader by scanning the list.
    resource.reset();
    OnCompleted();
}

void ResLoader::OnCompleted() {
    isLoading = false;
    // The local copy keeps the event alive while its listeners run, even if one of them replaces
    // the member.
    std::shared_ptr<CompleteEvent> event = completeEvent;
    if (event) event->Invoke(shared_from_this());
}

engine::Component* ResLoader::RoutineHost() {
    Scheduler* s = Scheduler::instance.Get();
    // A disabled or destroyed Scheduler counts as absent, so callers must handle null each time
    // they ask.
    if (!s || s->IsDestroyed() || !s->isActiveAndEnabled()) return nullptr;
    return s;
}

}  // namespace Framework
