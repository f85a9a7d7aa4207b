#pragma once
// The app package's built-in resources: files below AppFolders::dataPath() + "/Resources/",
// addressed by their path relative to that folder ("64/Lua/Main.lua"). A path without an
// extension also finds a file of that name with any extension ("Anim/Hero_ske" finds
// "Anim/Hero_ske.json"). Absolute paths and paths that climb out of the folder ("..") are
// refused. A loaded resource is kept and returned again until it is unloaded or freed as
// unused.
//
// UnloadUnusedAssets frees every loaded asset (from bundles or resources) that nothing
// references any more; it is an operation that completes at the next frame tick.
#include <memory>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/core/AsyncOperation.h"

namespace engine {

class TextAsset;

class Resources {
public:
    // The asset decoded by the file's kind (its extension), or nullptr when there is no such
    // file; a file that does not decode logs a warning naming it.
    static std::shared_ptr<Asset> Load(const std::string& path);
    template <class T>
    static std::shared_ptr<T> Load(const std::string& path) {
        return std::dynamic_pointer_cast<T>(Load(path));
    }
    // The file's bytes as a text asset, whatever its extension.
    static std::shared_ptr<TextAsset> LoadTextAsset(const std::string& path);
    // The full path of a resource file, or empty when there is none (or the path is refused).
    static std::string FindFile(const std::string& path);

    // Destroys one loaded asset (handles still held read as destroyed). A bundle is unloaded
    // with AssetBundle::Unload instead (engine::ArgumentError).
    static void UnloadAsset(const std::shared_ptr<Asset>& asset);

    static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();

    static std::string RootFolder();
};

}  // namespace engine
