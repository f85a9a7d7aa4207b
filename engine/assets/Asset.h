#pragma once
// The base of every engine object that the asset layer hands out: textures, texts, data,
// object templates, materials, shaders, clips, skeletal data and the opened bundles
// themselves. Assets are held by std::shared_ptr; a typed use is a dynamic_pointer_cast, so
// an asset of the wrong type reads as absent.
//
// An asset has a name (for assets loaded from a bundle or from the built-in resources: the
// asset path; a shader: its declared shader name; a bundle: its file name), the asset path
// it was loaded from (empty for objects made in code), and a live flag. Destroying an asset
// (a bundle unloaded with its objects, an unused asset freed) clears the flag and drops its
// payload; whoever still holds the pointer sees a destroyed object, not a dangling one.
#include <memory>
#include <string>

namespace engine {

class Asset {
public:
    virtual ~Asset() = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& assetPath() const { return assetPath_; }
    void SetAssetPath(std::string path) { assetPath_ = std::move(path); }

    bool IsAlive() const { return alive_; }
    // Marks the asset destroyed and frees its payload. Destroying twice does nothing.
    void Destroy();

    // A short type name for logs and tools ("TextAsset", "Texture2D", ...).
    virtual const char* TypeName() const = 0;

    // True for a non-null pointer to an asset that has not been destroyed.
    static bool IsLive(const std::shared_ptr<const Asset>& asset) { return asset && asset->IsAlive(); }

protected:
    Asset() = default;
    explicit Asset(std::string name) : name_(std::move(name)) {}
    // Called once by Destroy: release the payload (bytes, pixels, children).
    virtual void OnDestroy() {}

private:
    std::string name_;
    std::string assetPath_;
    bool alive_ = true;
};

}  // namespace engine
