#pragma once
// The shared handle of one load request, found by its address (its url: an asset path, a
// bundle name, or a "file:" or network URL). Every request for the same address gets the same
// handle; a handle that holds a result answers later requests at once.
//
// The process-wide cache (listResource) keeps the live handles in creation order; an index by
// url sits beside it, so Get and Find cost no scan. The garbage pass (GC) walks the list from
// the oldest handle to the newest and frees every handle nobody holds: its reference count
// (Countable) counts the loader working on it, every handle that lists it in its
// dependencies, and every requester that called Retain.
//
// A handle completes once per load, with a result (SetAsset, SetBytes, SetText) or an error
// (SetError): it is marked done and every waiting callback is called once, host delegates
// first, then Lua listeners, each in registration order. The callbacks are removed before
// they are called, so a requester that registers again during the call waits for the next
// completion. Main thread only.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Bytes.h"
#include "engine/core/Errors.h"
#include "shell/core/Countable.h"
#include "shell/core/IDisposable.h"
#include "shell/lua/EventActionT1.h"
#include "shell/res/ResLoadType.h"
#include "shell/res/ResStorageType.h"
#include "shell/res/ResType.h"

namespace Framework {

class TovikResource : public Countable, public IDisposable, public std::enable_shared_from_this<TovikResource> {
public:
    using Ptr = std::shared_ptr<TovikResource>;
    using CompleteEvent = EventActionT1<Ptr>;
    // A host completion callback; it receives the completed handle.
    using Callback = CompleteEvent::HostDelegate;
    using DependList = std::vector<Ptr>;
    using List = std::list<Ptr>;

    // ---- the cache ----

    // The handle of url, created (and appended to listResource) when there is none. An
    // existing handle is returned unchanged, whatever the other arguments say.
    static Ptr Get(const std::string& url, ResStorageType storageType, ResLoadType loadType, bool dontDispose);
    // The handle of url, or null.
    static Ptr Find(const std::string& url);
    // The garbage pass: frees every handle whose count is 0 or less, walking the cache from the
    // oldest handle again while a walk frees something; then logs, as a warning, the report of
    // the local bundles that survived (ReportText). The flag has no effect.
    static void GC(bool forceUnloadAllAB);
    // "经过GC还有以下AB未卸载" and a line per local ".ab" handle in the cache: its url,
    // "[dontDispose]" when labelled so, ": refCount=<n> by ==> ", then every handle of the cache
    // that lists it as a dependency, "<url>(refCount=<n>) | " (or "<url>[dontDispose](refCount=<n>) | ").
    static std::string ReportText();
    // Disposes every handle in cache order, whatever its count, and empties the cache.
    static void ClearAll();
    // The live handles in creation order.
    static const List& listResource();

    // ---- one handle ----

    // Count 0, not done, resType from the url's extension. Handles are made by Get.
    TovikResource(std::string url, ResStorageType storageType, ResLoadType loadType, bool dontDispose);
    ~TovikResource() override = default;
    TovikResource(const TovikResource&) = delete;
    TovikResource& operator=(const TovikResource&) = delete;

    // The address; the identity of the handle.
    const std::string url;
    const ResType resType;
    // From the first request for the address.
    const ResStorageType storageType;
    const bool dontDispose;
    const ResLoadType loadType;

    bool isDone = false;
    // Remote loads: the most bytes the body may hold (0: no limit). A larger response is refused
    // before it is read on (the load fails naming the limit). Set before the load starts.
    std::uint64_t maxBytes = 0;
    // The error of the last completed load; absent or empty means success.
    std::optional<std::string> error;
    // The requesters waiting for completion; emptied at each completion. Scripts may replace it.
    std::shared_ptr<CompleteEvent> completeEvent;

    // The handles this one holds a reference on (its bundle, its dependency bundles).
    DependList& ListDepend() { return _listDepend; }
    const DependList& ListDepend() const { return _listDepend; }
    void SetListDepend(DependList list) { _listDepend = std::move(list); }

    // Retains resource and lists it as a dependency.
    void AddDepend(const Ptr& resource);

    // Each stores its value and then completes the handle (OnCompleted). A successful
    // completion leaves an earlier error as it is.
    void SetAsset(std::shared_ptr<engine::Asset> asset);
    void SetBytes(std::optional<engine::Bytes> bytes);
    void SetText(std::optional<std::string> text);
    void SetError(std::optional<std::string> errorText);
    // Marks the handle done and calls every waiting callback once (see above).
    void OnCompleted();

    const std::shared_ptr<engine::Asset>& GetAsset() const { return _asset; }
    // The asset as a T: null when there is none; engine::InvalidCastError when the asset is of
    // another type.
    template <class T>
    std::shared_ptr<T> GetAsset() const {
        if (!_asset) return nullptr;
        if (auto typed = std::dynamic_pointer_cast<T>(_asset)) return typed;
        throw engine::InvalidCastError(CastErrorText());
    }
    const std::optional<engine::Bytes>& GetBytes() const { return _bytes; }
    const std::optional<std::string>& GetText() const { return _text; }

    // True when error holds a non-empty text.
    bool HasError() const { return error && !error->empty(); }
    // Absent error, not done: the handle is loaded again by the next request.
    void ResetWhenError();

    // Releases every dependency and drops the list; when the asset is a live bundle, unloads
    // it with every asset loaded from it; forgets the asset in any case. Bytes, text, error,
    // done flag and count stay; the handle stays in the cache (the garbage pass removes it).
    void Dispose() override;

private:
    struct Cache;
    static Cache& cache();
    std::string CastErrorText() const;

    DependList _listDepend;
    std::shared_ptr<engine::Asset> _asset;
    std::optional<engine::Bytes> _bytes;
    std::optional<std::string> _text;
};

}  // namespace Framework
