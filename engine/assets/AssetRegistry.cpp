/*
 * Keeps one process-wide list of strong references, each tagged with an owner id. Every removal
 * goes through DestroyWhere, which takes entries off the list before destroying their assets;
 * disowning only rewrites the tag. Lookups and counts are linear scans in the order of adding.
 */
#include "engine/assets/AssetRegistry.h"

#include <utility>

#include "engine/assets/Shader.h"

namespace engine {

namespace {

struct Entry {
    std::shared_ptr<Asset> asset;
    std::uint64_t owner;
};

std::vector<Entry>& Entries() {
    static std::vector<Entry> e;
    return e;
}

// Starts after kNoOwner (0) and kResources (1), so a new owner id never equals a reserved one.
std::uint64_t g_nextOwner = 2;

// Removes the entries for which take() is true, keeping the order of the others; the removed
// assets are destroyed after the list is consistent again (OnDestroy may drop references).
template <class Pred>
std::size_t DestroyWhere(Pred take) {
    // Compacts in place: out is the next slot to keep. With A, B, C and B taken, C moves from
    // index 2 to 1 and the list shrinks to two.
    auto& e = Entries();
    std::vector<std::shared_ptr<Asset>> doomed;
    std::size_t out = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (take(e[i])) {
            doomed.push_back(std::move(e[i].asset));
        } else {
            // The test avoids moving an entry onto itself while nothing has been removed yet.
            if (out != i) e[out] = std::move(e[i]);
            ++out;
        }
    }
    e.resize(out);
    for (auto& a : doomed) a->Destroy();
    return doomed.size();
}

}  // namespace

std::uint64_t AssetRegistry::NewOwnerId() { return g_nextOwner++; }

void AssetRegistry::Add(std::shared_ptr<Asset> asset, std::uint64_t owner) {
    if (asset) Entries().push_back({std::move(asset), owner});
}

void AssetRegistry::DestroyOwnedBy(std::uint64_t owner) {
    DestroyWhere([owner](const Entry& e) { return e.owner == owner; });
}

// Entries stay in the list under kNoOwner, so a later DestroyOwnedBy with the old id no longer
// reaches them, but FreeUnused still does.
void AssetRegistry::Disown(std::uint64_t owner) {
    for (auto& e : Entries())
        if (e.owner == owner) e.owner = kNoOwner;
}

bool AssetRegistry::DestroyAsset(const Asset* asset) {
    return DestroyWhere([asset](const Entry& e) { return e.asset.get() == asset; }) != 0;
}

std::size_t AssetRegistry::FreeUnused() {
    std::size_t total = 0;
    for (;;) {
        // A count of 1 is the registry's own reference; weak ones do not count. If A holds the
        // last other reference to B, the first pass takes A, the second B, and the third finds
        // nothing and returns 2.
        std::size_t n = DestroyWhere([](const Entry& e) { return e.asset.use_count() == 1; });
        if (n == 0) return total;
        total += n;
    }
}

std::size_t AssetRegistry::Count() { return Entries().size(); }

std::size_t AssetRegistry::CountOwnedBy(std::uint64_t owner) {
    std::size_t n = 0;
    for (const auto& e : Entries())
        if (e.owner == owner) ++n;
    return n;
}

std::shared_ptr<Shader> AssetRegistry::FindShader(const std::string& shaderName) {
    for (const auto& e : Entries()) {
        // Another asset type may carry the same name, so a failed cast continues the search.
        if (!e.asset->IsAlive() || e.asset->name() != shaderName) continue;
        if (auto s = std::dynamic_pointer_cast<Shader>(e.asset)) return s;
    }
    return nullptr;
}

}  // namespace engine
