#pragma once
// The one entry point for resource requests, from host code and from Lua, and the holder of
// the catalogues the local loaders consult. A request maps onto the shared handle of its
// address: a handle that holds a result answers at once; otherwise the callback waits on the
// handle's completion event and exactly one loader works on the handle (the first request
// starts it, later ones join it). A handle that completed with an error is loaded again by the
// next request. There is no queue: every load starts within the request that first needs it.
//
//   auto loader = Framework::ResManager::instance()->Load("Assets/UI/bg.png", ResStorageType::Local,
//       Callback::Bind<&View::OnLoaded>(this), ResLoadType::Asynchronize);
//
// Main thread only.
#include <memory>
#include <string>

#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/core/Singleton.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResLoadType.h"
#include "shell/res/ResLoader.h"
#include "shell/res/ResPathData.h"
#include "shell/res/ResStorageType.h"
#include "shell/res/TovikResource.h"

namespace Framework {

class ResManager : public Singleton<ResManager>, public std::enable_shared_from_this<ResManager> {
public:
    using Callback = TovikResource::Callback;
    using LuaFunctionRef = engine::script::LuaFunctionRef;
    using LuaTableRef = engine::script::LuaTableRef;

    ResManager() = default;

    // The catalogues, absent until installed (ResManagerUtil). The manager holds the very
    // objects given to it.
    std::shared_ptr<ResPathData> resPathData;
    std::shared_ptr<ResDependData> resDependData;
    std::shared_ptr<AddonPackData> addonPackData;

    // A request with a host callback (engine::ArgumentError for a storage or load type that is
    // neither of the two). Returns the loader working on the handle (already
    // finished and released when the load completed within the request), or null when the
    // callback was called at once because the handle held a result.
    ResLoader::Ptr Load(const std::string& url, ResStorageType storageType, const Callback& completeCallback,
                        ResLoadType loadType = ResLoadType::Asynchronize, bool dontDispose = false);
    // The same for Lua: the function is called with the call object (when present) and then
    // the handle.
    ResLoader::Ptr Load(const std::string& url, ResStorageType storageType, const LuaFunctionRef& callback,
                        const LuaTableRef& callObject, ResLoadType loadType = ResLoadType::Asynchronize,
                        bool dontDispose = false);

    // Removes the callback from the completion event of url's handle while that handle is
    // pending; the load goes on and other requesters are still called.
    void Cancel(const std::string& url, const Callback& completeCallback);
    void Cancel(const std::string& url, const LuaFunctionRef& callback, const LuaTableRef& callObject);

    // Starts the load of handle, or joins the one in progress; returns the loader.
    ResLoader::Ptr LoadResource(const TovikResource::Ptr& handle);
    // The manager's listener on every loader's completion event: removes itself and releases
    // the loader.
    void OnLoaderCompleted(const ResLoader::Ptr& loader);

    // Drops the catalogues and forgets the singleton (the next instance() is a new, empty
    // manager). Handles and loaders are not touched.
    void Dispose() override;

private:
    // The handle of url, made ready for a new load: null when it is done without error.
    TovikResource::Ptr Prepare(const std::string& url, ResStorageType storageType, ResLoadType loadType,
                               bool dontDispose);
    ResLoader::CompleteEvent::HostDelegate CompletedListener();
};

}  // namespace Framework
