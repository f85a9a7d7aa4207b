#pragma once
// The base of the loaders that do the work for a resource handle, and the process-wide list of
// active loaders. A loader is made by the factory registered for its handle's storage type
// (MapType2constructor), started once by the resource manager, and finishes with exactly one
// CompleteResource (a result or an error): it is then taken out of listResLoader and disposed
// before the handle's requesters are called.
//
// While it is set, resource carries one reference of the loader on its handle. Main thread
// only; asynchronous steps are routines on the Scheduler component.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/core/Bytes.h"
#include "engine/scene/Component.h"
#include "shell/core/IDisposable.h"
#include "shell/lua/EventActionT1.h"
#include "shell/res/ResStorageType.h"
#include "shell/res/TovikResource.h"

namespace Framework {

class ResLoader : public IDisposable, public std::enable_shared_from_this<ResLoader> {
public:
    using Ptr = std::shared_ptr<ResLoader>;
    using CompleteEvent = EventActionT1<Ptr>;
    using Constructor = std::function<Ptr(const TovikResource::Ptr&)>;
    using Step = std::function<void(const TovikResource::Ptr&)>;

    static constexpr const char* AssetNullError = "Resource asset is null";
    static constexpr const char* NotImplementedError = "To implete this method";

    // ---- the registry ----

    // Every loader created and not yet released, in creation order.
    static const std::list<Ptr>& listResLoader();
    // Local -> CreateLocalLoader, Remote -> CreateRemoteLoader.
    static std::map<ResStorageType, Constructor>& MapType2constructor();

    // The loader working on this very handle, or a new one made by the factory of the handle's
    // storage type (appended to listResLoader). engine::ArgumentError for a null handle or a
    // storage type without factory.
    static Ptr Get(const TovikResource::Ptr& resource);
    // The same search without creating; null when there is none.
    static Ptr Find(const TovikResource::Ptr& resource);
    // Takes loader out of listResLoader, then disposes it.
    static void Release(const Ptr& loader);
    // A bundle loader for a handle of type Bundle, an asset loader otherwise.
    static Ptr CreateLocalLoader(const TovikResource::Ptr& resource);
    static Ptr CreateRemoteLoader(const TovikResource::Ptr& resource);

    // ---- one loader ----

    // Retains resource.
    explicit ResLoader(TovikResource::Ptr resource);
    ~ResLoader() override;
    ResLoader(const ResLoader&) = delete;
    ResLoader& operator=(const ResLoader&) = delete;

    // Raised once when the loader has finished; the manager listens to it.
    std::shared_ptr<CompleteEvent> completeEvent;
    // The handle being loaded; null once the loader has given it back.
    TovikResource::Ptr resource;
    // From start until the loader finishes or is cancelled.
    bool isLoading = false;

    // Releases the handle (once).
    void Dispose() override;
    // isLoading = true, then OnStart.
    void Start();
    // isLoading = false, then OnCancel. The handle is not completed.
    void Cancel();

    // Bytes received and the total to expect; only the remote loader reports progress (the
    // others raise engine::InvalidOperationError "To implete this method").
    virtual void GetProgress(std::int32_t& current, std::int32_t& total);
    virtual void OnStart();
    virtual void OnCancel();

    // Completes the handle with asset; an absent or destroyed asset fails with "Resource asset
    // is null".
    void OnSuccess(const std::shared_ptr<engine::Asset>& asset);
    void OnSuccess(std::optional<engine::Bytes> bytes);
    void OnSuccess(std::optional<std::string> text);
    void OnFail(const std::string& errorText);
    // The one way a result reaches the handle: the handle is retained, the loader finishes (and
    // is released by the manager), step stores the result and completes the handle, and the
    // handle is released again, also when step raises.
    void CompleteResource(const Step& step);
    // For a bundle routine that resumes after its loader stopped recording it: stores asset,
    // completes and releases the handle, then finishes the loader.
    void OnSuccessAfterCancel(const std::shared_ptr<engine::Asset>& asset);
    // isLoading = false, then raises completeEvent with this loader.
    void OnCompleted();

    // Keeps owner alive for as long as the loader is (the manager whose listener is on
    // completeEvent).
    void KeepListenerOwner(std::shared_ptr<void> owner) { _listenerOwner = std::move(owner); }

protected:
    // The component the loaders run their routines on (the Scheduler), or null when none runs.
    static engine::Component* RoutineHost();
    static constexpr const char* NoSchedulerError = "no Scheduler component is running to load on";

private:
    struct Registry;
    static Registry& registry();

    std::shared_ptr<void> _listenerOwner;
};

}  // namespace Framework
