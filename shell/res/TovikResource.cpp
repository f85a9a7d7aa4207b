/*
 * Keeps one shared handle per url in a process-wide cache and carries each handle from request to
 * completion to disposal. Get puts a new handle into the list and the url index together, and a
 * setter later stores the result and passes through OnCompleted to wake the waiters. AddDepend
 * takes references that Dispose gives back, and these counts decide what GC may remove. Disposing
 * one handle can therefore make others collectable, which is why collection repeats its walk.
 */
#include "shell/res/TovikResource.h"

#include <unordered_map>
#include <utility>

#include "engine/assets/AssetBundle.h"
#include "engine/log/Log.h"
#include "shell/res/ResTypeUtil.h"

namespace Framework {

// Both containers hold the same handles, one per url, so anything that adds or removes a handle
// must change the two together.
struct TovikResource::Cache {
    List list;                                  // creation order
    std::unordered_map<std::string, Ptr> byUrl;  // url -> the handle of list

    void Erase(List::iterator it) {
        // The index entry goes first because the url is read through the iterator, which
        // list.erase invalidates.
        byUrl.erase((*it)->url);
        list.erase(it);
    }
};

TovikResource::Cache& TovikResource::cache() {
    static Cache* c = new Cache();  // outlives every static that may still hold handles
    return *c;
}

const TovikResource::List& TovikResource::listResource() { return cache().list; }

// A new handle enters the cache with count 0 and Get doesn't retain it, so a caller that needs it
// to survive the next GC must call Retain.
TovikResource::Ptr TovikResource::Get(const std::string& url, ResStorageType storageType, ResLoadType loadType,
                                      bool dontDispose) {
    Cache& c = cache();
    if (auto it = c.byUrl.find(url); it != c.byUrl.end()) return it->second;
    auto handle = std::make_shared<TovikResource>(url, storageType, loadType, dontDispose);
    c.list.push_back(handle);
    c.byUrl.emplace(url, handle);
    return handle;
}

TovikResource::Ptr TovikResource::Find(const std::string& url) {
    Cache& c = cache();
    auto it = c.byUrl.find(url);
    return it == c.byUrl.end() ? nullptr : it->second;
}

void TovikResource::GC(bool forceUnloadAllAB) {
    (void)forceUnloadAllAB;
    Cache& c = cache();
    bool removed = true;
    // Repeated walks are needed because a freed handle may release one that the walk has already
    // passed. With bundle A created first and B depending on it, the first walk skips A at count 1
    // and frees B, which drops A to 0; the second walk frees A and a third finds nothing.
    while (removed && !c.list.empty()) {
        removed = false;
        for (auto it = c.list.begin(); it != c.list.end();) {
            // Taken before the erase, which invalidates only the erased element's iterator in a
            // std::list.
            auto next = std::next(it);
            if ((*it)->IsUnuse()) {
                Ptr handle = *it;  // alive until its removal is complete
                handle->Dispose();
                c.Erase(it);
                removed = true;
            }
            it = next;
        }
    }
    // Logged on every pass, even when no bundle survives and the text is only its heading.
    engine::Log::Warning(ReportText());
}

std::string TovikResource::ReportText() {
    const List& list = cache().list;
    // Holders of every listed handle, in cache order, each holder once.
    std::unordered_map<const TovikResource*, std::vector<const TovikResource*>> holders;
    for (const Ptr& holder : list) {
        for (const Ptr& dep : holder->_listDepend) {
            if (!dep) continue;
            auto& v = holders[dep.get()];
            // Comparing with the last entry is enough to drop duplicates, because all dependencies
            // of one holder are visited in a row. A holder that lists the same bundle twice is
            // printed once, though it may account for two of the bundle's references.
            if (v.empty() || v.back() != holder.get()) v.push_back(holder.get());
        }
    }
    std::string text = "经过GC还有以下AB未卸载";
    text += '\n';
    for (const Ptr& h : list) {
        if (h->storageType != ResStorageType::Local) continue;
        // The length test must come first: for a shorter url, size() - 3 would wrap around and
        // compare would throw std::out_of_range.
        if (h->url.size() < 3 || h->url.compare(h->url.size() - 3, 3, ".ab") != 0) continue;
        text += h->url;
        if (h->dontDispose) text += "[dontDispose]";
        text += ": refCount=" + std::to_string(h->referenceCount()) + " by ==> ";
        if (auto it = holders.find(h.get()); it != holders.end()) {
            for (const TovikResource* holder : it->second) {
                text += holder->url;
                if (holder->dontDispose) text += "[dontDispose]";
                text += "(refCount=" + std::to_string(holder->referenceCount()) + ") | ";
            }
        }
        text += '\n';
    }
    return text;
}

// The cache is emptied before the first Dispose, so code reached from a disposal finds no old
// handle there. A handle still held elsewhere lives on outside the cache, and a later Get for its
// url creates a new one.
void TovikResource::ClearAll() {
    Cache& c = cache();
    List old;
    old.swap(c.list);
    c.byUrl.clear();
    for (const Ptr& h : old) h->Dispose();
}

// The url member is declared before resType and so is initialised first; resType reads that
// member, as the parameter url_ has already been moved from.
TovikResource::TovikResource(std::string url_, ResStorageType storageType_, ResLoadType loadType_, bool dontDispose_)
    : url(std::move(url_)),
      resType(ResTypeUtil::GetFileResType(url)),
      storageType(storageType_),
      dontDispose(dontDispose_),
      loadType(loadType_),
      completeEvent(std::make_shared<CompleteEvent>()) {}

void TovikResource::AddDepend(const Ptr& resource) {
    if (!resource) throw engine::ArgumentError("AddDepend: the dependency of " + url + " is null");
    // One Retain goes with one list entry, and Dispose releases once per entry, so a dependency
    // added twice is retained and released twice.
    resource->Retain();
    _listDepend.push_back(resource);
}

void TovikResource::SetAsset(std::shared_ptr<engine::Asset> asset) {
    _asset = std::move(asset);
    OnCompleted();
}

void TovikResource::SetBytes(std::optional<engine::Bytes> bytes) {
    _bytes = std::move(bytes);
    OnCompleted();
}

void TovikResource::SetText(std::optional<std::string> text) {
    _text = std::move(text);
    OnCompleted();
}

void TovikResource::SetError(std::optional<std::string> errorText) {
    error = std::move(errorText);
    OnCompleted();
}

void TovikResource::OnCompleted() {
    // Set before the callbacks run, so that they already see the handle as done. The call below
    // needs the handle to be owned by a shared_ptr, as those made by Get are.
    isDone = true;
    // The event may be replaced by a callback; the one raised stays alive for the raise.
    std::shared_ptr<CompleteEvent> event = completeEvent;
    if (event) event->InvokeAndCleanup(shared_from_this());
}

void TovikResource::ResetWhenError() {
    error.reset();
    isDone = false;
}

void TovikResource::Dispose() {
    DependList deps;
    // Emptying the member first means that a second Dispose has no references left to release, so
    // each one is given back once.
    deps.swap(_listDepend);
    for (const Ptr& d : deps)
        if (d) d->Release();
    if (engine::Asset::IsLive(_asset)) {
        if (auto bundle = std::dynamic_pointer_cast<engine::AssetBundle>(_asset)) bundle->Unload(true);
    }
    _asset.reset();
}

std::string TovikResource::CastErrorText() const {
    return "the asset of '" + url + "' is " + (_asset ? std::string(_asset->TypeName()) : std::string("absent")) +
           ", not of the requested type";
}

}  // namespace Framework
