#pragma once
// Every asset the engine has loaded (from bundles and from the built-in resources) and is
// keeping alive. The registry holds one reference on each; the bundles' and resources'
// caches hold weak ones. An asset that nobody but the registry references any more is
// unused, and FreeUnused destroys it. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine {

class Shader;

class AssetRegistry {
public:
    // Owner ids: a bundle's id, kResources for built-in resources, kNoOwner after the bundle
    // was unloaded without its objects.
    static constexpr std::uint64_t kNoOwner = 0;
    static constexpr std::uint64_t kResources = 1;
    static std::uint64_t NewOwnerId();

    static void Add(std::shared_ptr<Asset> asset, std::uint64_t owner);
    // Destroys and drops every asset of owner (a bundle unloaded with its objects).
    static void DestroyOwnedBy(std::uint64_t owner);
    // Keeps the assets of owner alive without an owner (a bundle unloaded without them).
    static void Disown(std::uint64_t owner);
    // Destroys and drops one asset; returns false when the registry does not hold it.
    static bool DestroyAsset(const Asset* asset);

    // Destroys every asset nothing else references, repeating until a pass frees nothing
    // (an asset freed may have held the last reference on another). Returns how many.
    static std::size_t FreeUnused();

    static std::size_t Count();
    static std::size_t CountOwnedBy(std::uint64_t owner);
    // A loaded, live shader of that declared name, or nullptr.
    static std::shared_ptr<Shader> FindShader(const std::string& shaderName);
};

}  // namespace engine
