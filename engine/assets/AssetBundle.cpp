/*
 * Opens bundle files, loads their entries as assets and unloads them again. The ways to open a
 * bundle all end in Adopt, which enters it in one shared list; the list exposes duplicates and
 * lets a reference be found in another bundle. A load goes from Cached through ReadAndDecode to
 * Admit, which records the asset and calls Resolve, and Resolve may load further assets in the
 * same way. The asynchronous versions open, read and decode in a worker job, but leave changes to
 * the list, the cache and the registry to the completion callback. Unload clears the cache and
 * drops the file, so loads check IsAlive first.
 */
#include "engine/assets/AssetBundle.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <utility>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetRegistry.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Shader.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/WorkerJobs.h"
#include "engine/core/Errors.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

// Holds strong references: a bundle stays open after its caller drops the pointer, until it is
// unloaded. The list has no lock, which is why worker jobs do not touch it.
std::vector<std::shared_ptr<AssetBundle>>& OpenBundles() {
    static std::vector<std::shared_ptr<AssetBundle>> open;
    return open;
}

std::string FileName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Read and decode on any thread; the error text is set when either fails.
std::shared_ptr<Asset> ReadAndDecode(const BundleFile& file, const BundleFormat::Entry& entry, std::string& error) {
    Bytes bytes;
    if (!file.Read(entry, bytes, error)) return nullptr;
    // The decoder reports bad data by throwing. Turning that into error text keeps the exception
    // from leaving a worker job and gives both kinds of failure one form.
    try {
        return AssetDecoder::Decode(entry.kind, entry.path, bytes);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace

// The base is initialised before the members, so FileName still reads the full path before it is
// moved into filePath_.
AssetBundle::AssetBundle(std::string filePath, std::shared_ptr<BundleFile> file)
    : Asset(FileName(filePath)), filePath_(std::move(filePath)), file_(std::move(file)), ownerId_(AssetRegistry::NewOwnerId()) {
    SetAssetPath(filePath_);
}

AssetBundle::~AssetBundle() = default;

// A null file means that opening failed, and error then says why. On success the bundle is in the
// open list before the caller sees it.
std::shared_ptr<AssetBundle> AssetBundle::Adopt(const std::string& path, std::shared_ptr<BundleFile> file,
                                                const std::string& error) {
    if (!file) {
        Log::Warning("AssetBundle: cannot open bundle file '" + path + "': " + error);
        return nullptr;
    }
    for (const auto& b : OpenBundles()) {
        // Device and inode identify the file itself, so a second path to it, such as a symbolic
        // link, is refused too. Two overlapping asynchronous opens of one file also meet here, and
        // the later one to complete gets null.
        if (b->file_ && b->file_->device() == file->device() && b->file_->inode() == file->inode()) {
            Log::Warning("AssetBundle: cannot open bundle file '" + path + "': the bundle is already open (as '" +
                         b->filePath_ + "'); unload it first");
            return nullptr;
        }
    }
    auto bundle = std::make_shared<AssetBundle>(path, std::move(file));
    OpenBundles().push_back(bundle);
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
    std::string error;
    auto file = BundleFile::Open(path, error);
    return Adopt(path, std::move(file), error);
}

// Each call creates a new in-memory file with its own inode, so loading the same bytes twice gives
// two bundles and is not refused as a duplicate.
std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const int fd = ::memfd_create(name.empty() ? "bundle" : name.c_str(), MFD_CLOEXEC);
    if (fd < 0) return Adopt(name, nullptr, std::string("cannot create an in-memory file: ") + std::strerror(errno));
    std::size_t done = 0;
    // A write may take fewer bytes than asked. With 10 bytes of which the first write takes 6,
    // done becomes 6 and the next call asks for the other 4. An interrupted write is retried, and
    // a result of 0 counts as failure so that the loop cannot spin.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The text is taken before close, which may overwrite errno.
            const std::string reason = std::string("cannot write the in-memory file: ") + std::strerror(errno);
            ::close(fd);
            return Adopt(name, nullptr, reason);
        }
        done += static_cast<std::size_t>(n);
    }
    // The bundle reads through a descriptor of its own; the in-memory file lives as long as it.
    std::string error;
    // Must come before close(fd), because the path names the descriptor only while it is open.
    // Opening it anew also starts at offset 0, whereas fd now stands at the end of the written
    // data.
    auto file = BundleFile::Open("/proc/self/fd/" + std::to_string(fd), error);
    ::close(fd);
    return Adopt(name, std::move(file), error);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
    auto request = std::make_shared<AssetBundleCreateRequest>(path);
    struct State {
        std::shared_ptr<BundleFile> file;
        std::string error;
    };
    auto state = std::make_shared<State>();
    // The worker fills the state and the completion callback reads it afterwards. Whether the file
    // is already open as a bundle is therefore decided at completion, not when the request is
    // made.
    WorkerJobs::Start([state, path]() { state->file = BundleFile::Open(path, state->error); },
                      [state, request, path]() { request->Complete(Adopt(path, std::move(state->file), state->error)); });
    return request;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() { return OpenBundles(); }

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    // A copy, because each Unload erases its bundle from the open list, which would upset a loop
    // over the list itself.
    auto all = OpenBundles();
    for (const auto& b : all) b->Unload(unloadAllObjects);
}

// Searches in the order of opening; when several bundles hold the path, the one opened first wins.
std::shared_ptr<AssetBundle> AssetBundle::FindBundleContaining(const std::string& assetPath) {
    for (const auto& b : OpenBundles())
        if (b->Contains(assetPath)) return b;
    return nullptr;
}

bool AssetBundle::Contains(const std::string& assetPath) const { return file_ && file_->Find(assetPath) != nullptr; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (!file_) return names;
    names.reserve(file_->entries().size());
    for (const auto& e : file_->entries()) names.push_back(e.path);
    return names;
}

std::optional<AssetKind> AssetBundle::GetAssetKind(const std::string& assetPath) const {
    const BundleFormat::Entry* e = file_ ? file_->Find(assetPath) : nullptr;
    if (!e) return std::nullopt;
    return e->kind;
}

// Returns to 0 after an unload, since the count is kept by the file.
std::uint64_t AssetBundle::bytesRead() const { return file_ ? file_->bytesRead() : 0; }

void AssetBundle::WarnLoad(const std::string& assetPath, const std::string& reason) const {
    Log::Warning("AssetBundle " + name() + " ('" + filePath_ + "'): cannot load '" + assetPath + "': " + reason);
}

// The cache holds weak pointers and keeps no asset alive. An entry whose asset has been freed or
// destroyed reads as absent, so the next load decodes it again and Admit overwrites the entry.
std::shared_ptr<Asset> AssetBundle::Cached(const std::string& assetPath) const {
    auto it = loaded_.find(assetPath);
    if (it == loaded_.end()) return nullptr;
    auto asset = it->second.lock();
    return Asset::IsLive(asset) ? asset : nullptr;
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(const std::string& assetPath) {
    if (!IsAlive()) {
        WarnLoad(assetPath, "the bundle has been unloaded");
        return nullptr;
    }
    if (auto cached = Cached(assetPath)) return cached;
    const BundleFormat::Entry* entry = file_->Find(assetPath);
    // A path the bundle does not hold gives null without a warning, unlike an unloaded bundle or a
    // failed read.
    if (!entry) return nullptr;
    std::string error;
    auto asset = ReadAndDecode(*file_, *entry, error);
    if (!asset) {
        WarnLoad(assetPath, error);
        return nullptr;
    }
    return Admit(assetPath, std::move(asset));
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& assetPath) {
    auto request = std::make_shared<AssetBundleRequest>(assetPath);
    const BundleFormat::Entry* entry = IsAlive() ? file_->Find(assetPath) : nullptr;
    if (!IsAlive()) WarnLoad(assetPath, "the bundle has been unloaded");
    // Nothing to read here: the bundle is unloaded, the path is unknown or the asset is cached.
    // The request is still completed through Defer, so the caller has it in hand before it
    // completes.
    if (!entry || Cached(assetPath)) {
        std::weak_ptr<AssetBundle> weak = shared_from_this();
        WorkerJobs::Defer([request, weak, assetPath]() {
            auto self = weak.lock();
            request->Complete(self && self->IsAlive() ? self->Cached(assetPath) : nullptr);
        });
        return request;
    }
    struct State {
        std::shared_ptr<Asset> asset;
        std::string error;
    };
    auto state = std::make_shared<State>();
    std::weak_ptr<AssetBundle> weak = shared_from_this();
    // The job holds its own reference to the file and a copy of the entry, so an Unload during the
    // read does not take the file away from it. The bundle itself is held weakly, and a pending
    // load does not keep it alive.
    WorkerJobs::Start([state, file = file_, e = *entry]() { state->asset = ReadAndDecode(*file, e, state->error); },
                      [state, request, weak, assetPath]() {
                          auto self = weak.lock();
                          if (!self || !self->IsAlive()) {
                              request->Complete(nullptr);
                              return;
                          }
                          // Another load may have admitted the same path while the worker was
                          // decoding. Its asset is used and the fresh copy dropped, so that
                          // callers share one object per path.
                          if (auto cached = self->Cached(assetPath)) {
                              request->Complete(cached);
                              return;
                          }
                          if (!state->asset) {
                              self->WarnLoad(assetPath, state->error);
                              request->Complete(nullptr);
                              return;
                          }
                          request->Complete(self->Admit(assetPath, std::move(state->asset)));
                      });
    return request;
}

std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAllAssets() {
    std::vector<std::shared_ptr<Asset>> out;
    if (!IsAlive()) {
        WarnLoad("*", "the bundle has been unloaded");
        return out;
    }
    // Failed entries are left out after LoadAsset has warned, so the result keeps the file's order
    // but can be shorter than its entry list.
    for (const auto& e : file_->entries())
        if (auto a = LoadAsset(e.path)) out.push_back(std::move(a));
    return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync() {
    auto request = std::make_shared<AssetBundleRequest>(std::string());
    std::weak_ptr<AssetBundle> weak = shared_from_this();
    if (!IsAlive()) {
        WarnLoad("*", "the bundle has been unloaded");
        WorkerJobs::Defer([request]() { request->CompleteAll({}); });
        return request;
    }
    struct Item {
        BundleFormat::Entry entry;
        std::shared_ptr<Asset> asset;
        std::string error;
        bool cached = false;
    };
    auto items = std::make_shared<std::vector<Item>>();
    // The cache is checked now, on the calling side, because the worker must not read loaded_.
    // Entries already cached are skipped there.
    for (const auto& e : file_->entries()) items->push_back({e, nullptr, {}, Cached(e.path) != nullptr});
    WorkerJobs::Start(
        [items, file = file_]() {
            for (auto& it : *items)
                if (!it.cached) it.asset = ReadAndDecode(*file, it.entry, it.error);
        },
        [items, request, weak]() {
            auto self = weak.lock();
            std::vector<std::shared_ptr<Asset>> out;
            if (!self || !self->IsAlive()) {
                request->CompleteAll(std::move(out));
                return;
            }
            for (auto& it : *items) {
                // Checked again for each item, because admitting one can load another. If item 0
                // is a template that refers to item 3, Admit loads item 3 through Resolve; when
                // the loop reaches it, the cached object is taken and the worker's copy is
                // dropped.
                if (auto cached = self->Cached(it.entry.path)) {
                    out.push_back(std::move(cached));
                } else if (it.asset) {
                    out.push_back(self->Admit(it.entry.path, std::move(it.asset)));
                } else if (!it.cached) {
                    // Only for entries the worker tried to read; a skipped one has no error text.
                    self->WarnLoad(it.entry.path, it.error);
                }
            }
            request->CompleteAll(std::move(out));
        });
    return request;
}

std::shared_ptr<Asset> AssetBundle::Admit(const std::string& assetPath, std::shared_ptr<Asset> asset) {
    // Cached before its references are resolved, so that a reference cycle ends at this
    // asset instead of loading it again.
    loaded_[assetPath] = asset;
    // Registered under this bundle's owner id, by which OnDestroy later destroys or releases
    // everything the bundle loaded.
    AssetRegistry::Add(asset, ownerId_);
    Resolve(asset);
    return asset;
}

// This bundle comes first, then the others in the order of opening. If it holds the path but the
// load fails, the result is null and the others are not tried.
std::shared_ptr<Asset> AssetBundle::ResolveReference(const std::string& assetPath) {
    if (Contains(assetPath)) return LoadAsset(assetPath);
    for (const auto& b : OpenBundles())
        if (b.get() != this && b->Contains(assetPath)) return b->LoadAsset(assetPath);
    return nullptr;
}

std::shared_ptr<TextAsset> AssetBundle::ResolveText(const std::string& assetPath) {
    auto asset = ResolveReference(assetPath);
    if (!asset) return nullptr;
    if (auto text = std::dynamic_pointer_cast<TextAsset>(asset)) return text;
    // Stored under another kind (a binary skeleton as ".bytes"): the same bytes as text.
    auto owner = Contains(assetPath) ? shared_from_this() : FindBundleContaining(assetPath);
    const BundleFormat::Entry* e = owner && owner->file_ ? owner->file_->Find(assetPath) : nullptr;
    Bytes bytes;
    std::string error;
    if (!e || !owner->file_->Read(*e, bytes, error)) return nullptr;
    // This text bypasses Admit, so it is neither cached nor registered under the bundle. A second
    // call reads the bytes again.
    auto text = std::make_shared<TextAsset>(std::move(bytes), assetPath);
    text->SetAssetPath(assetPath);
    return text;
}

// Fills in what a material, template or skeletal asset refers to; other kinds pass through
// unchanged. A missing reference is logged and left empty, and the asset is still handed out.
void AssetBundle::Resolve(const std::shared_ptr<Asset>& asset) {
    auto missing = [&](const std::string& path) {
        Log::Warning("AssetBundle " + name() + ": '" + asset->assetPath() + "' refers to '" + path +
                     "', which no open bundle holds as the expected kind");
    };
    if (auto material = std::dynamic_pointer_cast<Material>(asset)) {
        // A shader that is already set is kept. If neither lookup knows the name, the material
        // stays without one and nothing is logged.
        if (!material->shader()) {
            auto shader = Shader::Find(material->shaderName());
            if (!shader) shader = AssetRegistry::FindShader(material->shaderName());
            if (shader) material->SetShader(std::move(shader));
        }
        auto pending = material->TexturePaths();
        for (const auto& [property, path] : pending) {
            auto tex = std::dynamic_pointer_cast<Texture2D>(ResolveReference(path));
            if (tex) material->SetTexture(property, std::move(tex));
            else missing(path);
        }
        return;
    }
    if (auto tpl = std::dynamic_pointer_cast<ObjectTemplate>(asset)) {
        for (const auto& path : tpl->ReferencedAssetPaths()) {
            // Admit has already cached this template, so looking up its own path would return it
            // and set it as a reference to itself.
            if (path == asset->assetPath()) {
                Log::Warning("AssetBundle " + name() + ": template '" + path + "' refers to itself; the reference is left empty");
                continue;
            }
            auto ref = ResolveReference(path);
            if (ref) tpl->SetReference(path, std::move(ref));
            else missing(path);
        }
        return;
    }
    if (auto data = std::dynamic_pointer_cast<SkeletalDataAsset>(asset)) {
        data->skeletonFile = ResolveText(data->skeletonPath);
        if (!data->skeletonFile) missing(data->skeletonPath);
        for (auto& atlas : data->textureAtlases) {
            atlas.atlasFile = ResolveText(atlas.atlasPath);
            if (!atlas.atlasFile) missing(atlas.atlasPath);
            atlas.texture = std::dynamic_pointer_cast<Texture2D>(ResolveReference(atlas.texturePath));
            if (!atlas.texture) missing(atlas.texturePath);
            // Both materials are optional: an empty path is skipped silently, while a path that
            // cannot be resolved is reported. The atlas text and texture above are always
            // expected.
            if (!atlas.materialPath.empty()) {
                atlas.material = std::dynamic_pointer_cast<Material>(ResolveReference(atlas.materialPath));
                if (!atlas.material) missing(atlas.materialPath);
            }
            if (!atlas.uiMaterialPath.empty()) {
                atlas.uiMaterial = std::dynamic_pointer_cast<Material>(ResolveReference(atlas.uiMaterialPath));
                if (!atlas.uiMaterial) missing(atlas.uiMaterialPath);
            }
        }
    }
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!IsAlive()) return;
    // OnDestroy takes no arguments, so the choice reaches it through this field and must be set
    // before Destroy.
    unloadObjects_ = unloadAllLoadedObjects;
    // Keeps the bundle alive until Destroy has returned, even when the caller holds no reference
    // of its own.
    auto self = shared_from_this();
    Destroy();
}

void AssetBundle::OnDestroy() {
    auto& open = OpenBundles();
    auto it = std::find_if(open.begin(), open.end(), [this](const auto& b) { return b.get() == this; });
    if (it != open.end()) {
        // The caller may hold this bundle only through the open list; the last reference is
        // given up at the next frame tick, not while a member function runs.
        WorkerJobs::Defer([keep = std::move(*it)]() {});
        // The move left an empty slot. With it gone, Adopt no longer finds the bundle and the same
        // file can be opened again.
        open.erase(it);
    }
    // Either the bundle's assets are destroyed, and remaining holders see them as not alive, or
    // they lose their owner and can outlive the bundle.
    if (unloadObjects_) AssetRegistry::DestroyOwnedBy(ownerId_);
    else AssetRegistry::Disown(ownerId_);
    loaded_.clear();
    // Gives up only the bundle's reference; a worker job still reading keeps the file until it
    // ends.
    file_.reset();
}

}  // namespace engine
