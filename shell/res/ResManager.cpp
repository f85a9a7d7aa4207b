/*
 * Turns a request for an address into either an immediate callback or a wait on the address's
 * shared handle. Prepare validates the request and fetches the handle. A handle still done after
 * that is answered on the spot; otherwise the callback joins the handle's completion event and
 * LoadResource finds or starts the loader. Requesters listen to the handle, while the manager
 * listens to the loader, and OnLoaderCompleted lets the loader go.
 */
#include "shell/res/ResManager.h"

#include <exception>
#include <optional>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "shell/lua/LuaListener.h"

namespace Framework {

TovikResource::Ptr ResManager::Prepare(const std::string& url, ResStorageType storageType, ResLoadType loadType,
                                       bool dontDispose) {
    // Both checks come before Get, so no out-of-range value reaches a handle here: storage type 2
    // raises "unknown storage type 2 for" plus the url.
    if (storageType != ResStorageType::Local && storageType != ResStorageType::Remote)
        throw engine::ArgumentError("ResManager.Load: unknown storage type " + std::to_string(static_cast<int>(storageType)) +
                                    " for " + url);
    if (loadType != ResLoadType::Synchronize && loadType != ResLoadType::Asynchronize)
        throw engine::ArgumentError("ResManager.Load: unknown load type " + std::to_string(static_cast<int>(loadType)) +
                                    " for " + url);
    TovikResource::Ptr handle = TovikResource::Get(url, storageType, loadType, dontDispose);
    if (!handle->completeEvent) handle->completeEvent = std::make_shared<TovikResource::CompleteEvent>();  // a script cleared it
    if (handle->isDone) {
        // A failed handle is reset and falls through to the return, so callers treat it like one
        // that was not loaded yet.
        if (!handle->HasError()) return handle;
        handle->ResetWhenError();
    }
    return handle;
}

ResLoader::Ptr ResManager::Load(const std::string& url, ResStorageType storageType, const Callback& completeCallback,
                                ResLoadType loadType, bool dontDispose) {
    TovikResource::Ptr handle = Prepare(url, storageType, loadType, dontDispose);
    if (handle->isDone) {
        if (completeCallback) completeCallback(handle);
        return nullptr;
    }
    // Must precede LoadResource: the load can complete inside that call, and a listener added
    // afterwards would miss the completion.
    handle->completeEvent->AddListener(completeCallback);
    return LoadResource(handle);
}

ResLoader::Ptr ResManager::Load(const std::string& url, ResStorageType storageType, const LuaFunctionRef& callback,
                                const LuaTableRef& callObject, ResLoadType loadType, bool dontDispose) {
    TovikResource::Ptr handle = Prepare(url, storageType, loadType, dontDispose);
    if (handle->isDone) {
        // Serves this one call only; nothing is added to the completion event, so a later Cancel
        // has nothing to remove.
        LuaListener listener(callback, callObject, std::nullopt);
        listener.Invoke(handle);
        return nullptr;
    }
    if (callback.IsLive()) handle->completeEvent->AddListener(callback, callObject);
    return LoadResource(handle);
}

void ResManager::Cancel(const std::string& url, const Callback& completeCallback) {
    TovikResource::Ptr handle = TovikResource::Find(url);
    if (!handle || handle->isDone || !handle->completeEvent) return;
    handle->completeEvent->RemoveListener(completeCallback);
}

void ResManager::Cancel(const std::string& url, const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    TovikResource::Ptr handle = TovikResource::Find(url);
    if (!handle || handle->isDone || !handle->completeEvent) return;
    handle->completeEvent->RemoveListener(callback, callObject);
}

ResLoader::CompleteEvent::HostDelegate ResManager::CompletedListener() {
    return ResLoader::CompleteEvent::HostDelegate::Bind<&ResManager::OnLoaderCompleted>(this);
}

ResLoader::Ptr ResManager::LoadResource(const TovikResource::Ptr& handle) {
    ResLoader::Ptr loader = ResLoader::Get(handle);
    // Joining adds no second manager listener and does not call OnStart again.
    if (loader->isLoading) return loader;
    if (!loader->completeEvent) loader->completeEvent = std::make_shared<ResLoader::CompleteEvent>();
    loader->completeEvent->AddListener(CompletedListener());
    // The listener is bound to this manager: the loader keeps it alive until it is released,
    // also when the singleton is disposed meanwhile.
    loader->KeepListenerOwner(weak_from_this().lock());
    // Set before OnStart, so that a request for the same handle made while OnStart runs joins this
    // loader instead of starting it twice.
    loader->isLoading = true;
    try {
        loader->OnStart();
    } catch (const std::exception& e) {
        // A loader that cannot start still completes its handle, so that its requesters hear.
        engine::Log::Exception(std::string("ResManager: the load of ") + handle->url + " failed to start: " + e.what());
        // A loader that had already stopped loading before the exception is not failed on top of
        // that.
        if (loader->isLoading && loader->resource) loader->OnFail(e.what());
    }
    return loader;
}

void ResManager::OnLoaderCompleted(const ResLoader::Ptr& loader) {
    if (!loader) return;
    // The delegate is built afresh, so removal relies on it matching the one LoadResource added
    // for the same manager and method.
    if (loader->completeEvent) loader->completeEvent->RemoveListener(CompletedListener());
    ResLoader::Release(loader);
}

void ResManager::Dispose() {
    // Drops only the manager's references; a catalogue also held elsewhere lives on.
    resPathData.reset();
    resDependData.reset();
    addonPackData.reset();
    Singleton<ResManager>::Dispose();
}

}  // namespace Framework
