#include "shell/res/TovikResource.h"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/log/Log.h"
#include "shell/res/ResTypeUtil.h"

namespace Framework {

namespace {

// The handles of the cache by url: an open-addressing table of (hash, handle) slots, a power
// of two of them, probed linearly and kept at most half full; an erase shifts the rest of its
// run back, so no tombstones pile up. A lookup reads its slot and then the handle's url; the
// handle's control block sits beside it (the handles are made by make_shared), so handing out
// a shared pointer costs no further trip to memory.
class UrlIndex {
public:
    static std::size_t Hash(std::string_view url) { return std::hash<std::string_view>{}(url); }

    TovikResource* Find(std::string_view url) const {
        if (count_ == 0) return nullptr;
        const std::size_t h = Hash(url);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.handle) return nullptr;
            if (s.hash == h && s.handle->url == url) return s.handle;
        }
    }
    void Insert(TovikResource* handle) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        Place({Hash(handle->url), handle});
        ++count_;
    }
    void Erase(const TovikResource* handle) {
        if (count_ == 0) return;
        std::size_t i = Hash(handle->url) & mask_;
        while (slots_[i].handle != handle) {
            if (!slots_[i].handle) return;
            i = (i + 1) & mask_;
        }
        // Backward shift: a later slot of the run moves into the hole unless its home lies
        // cyclically in (hole, slot].
        for (std::size_t j = (i + 1) & mask_; slots_[j].handle; j = (j + 1) & mask_) {
            const std::size_t home = slots_[j].hash & mask_;
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = Slot{};
        --count_;
    }
    void Clear() {
        slots_.clear();
        count_ = mask_ = 0;
    }

private:
    struct Slot {
        std::size_t hash = 0;
        TovikResource* handle = nullptr;
    };
    void Place(const Slot& s) {
        std::size_t i = s.hash & mask_;
        while (slots_[i].handle) i = (i + 1) & mask_;
        slots_[i] = s;
    }
    void Grow() {
        std::vector<Slot> old(slots_.empty() ? 0 : slots_.size());
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        for (const Slot& s : old)
            if (s.handle) Place(s);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    std::size_t mask_ = 0;
};

}  // namespace

struct TovikResource::Cache {
    List list;      // creation order
    UrlIndex byUrl;  // url -> the handle of list

    void Erase(List::iterator it) {
        byUrl.Erase(it->get());
        list.erase(it);
    }
};

TovikResource::Cache& TovikResource::cache() {
    static Cache* c = new Cache();  // outlives every static that may still hold handles
    return *c;
}

const TovikResource::List& TovikResource::listResource() { return cache().list; }

TovikResource::Ptr TovikResource::Get(const std::string& url, ResStorageType storageType, ResLoadType loadType,
                                      bool dontDispose) {
    Cache& c = cache();
    if (TovikResource* found = c.byUrl.Find(url)) return found->shared_from_this();
    auto handle = std::make_shared<TovikResource>(url, storageType, loadType, dontDispose);
    c.list.push_back(handle);
    c.byUrl.Insert(handle.get());
    return handle;
}

TovikResource::Ptr TovikResource::Find(const std::string& url) {
    TovikResource* found = cache().byUrl.Find(url);
    return found ? found->shared_from_this() : nullptr;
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

void TovikResource::ClearAll() {
    Cache& c = cache();
    List old;
    old.swap(c.list);
    c.byUrl.Clear();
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
