#pragma once
// The app's single factory of skeletal-animation data. It parses the skeleton file of a
// skeletal-data asset (synchronously, or on a worker thread whose result is picked up on the
// main thread once per frame), registers the skeleton and its texture atlases under the
// asset's data name, keeps a cache of skeletal-data assets by data name, makes materials with
// the app's default shaders, and advances the skeletal world's clock once per frame.
//
// Each skeleton is parsed once however many loads ask for it: a load first looks in the
// registry, then among the parses in progress (a load of a name that is being parsed joins
// that parse), and only then starts a new parse. The callbacks of one parse run on the main
// thread, after the factory has registered the data, in the order the loads were made.
//
// A skeleton file that is neither "DBDT" binary data nor a JSON object: the synchronous forms
// raise the parse error (engine::DecodeError or engine::InvalidCastError) to the caller; the
// asynchronous forms log an error naming the data on the main thread, drop the parse, never
// call the skeleton callbacks and call the error callbacks instead (when given).
//
// Main thread only, apart from the parse itself.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/SkeletalDataAsset.h"
#include "engine/core/Delegate.h"
#include "engine/scene/Ref.h"
#include "engine/skeletal/BaseFactory.h"
#include "engine/skeletal/EventDispatcher.h"
#include "engine/skeletal/SkeletonData.h"
#include "engine/skeletal/TextureAtlasData.h"

namespace engine {
class Material;
class SceneObject;
class TextAsset;
class Texture2D;
namespace skeletal {
class World;
}
}  // namespace engine

namespace Tovik {

class SkeletonDataAsyncParser;

class ArmatureFactory : public engine::skeletal::BaseFactory {
public:
    using SkeletonDataPtr = std::shared_ptr<engine::skeletal::SkeletonData>;
    using AtlasDataPtr = std::shared_ptr<engine::skeletal::TextureAtlasData>;
    using SkeletalDataPtr = std::shared_ptr<engine::SkeletalDataAsset>;
    // Receives the parsed (and registered) skeleton data; absent when there was no file.
    using Callback = engine::Delegate<void(SkeletonDataPtr)>;
    // Receives the error text of a parse that failed on the worker thread.
    using ErrorCallback = engine::Delegate<void(const std::string& error)>;

    static constexpr const char* defaultShaderName = "Tovik/Sprites/Default";
    static constexpr const char* defaultUIShaderName = "Tovik/UI/Default";
    static constexpr const char* blendShaderName = "Tovik/Sprites/DefaultETC";
    static constexpr const char* blendUIShaderName = "Tovik/UI/DefaultETC";

    ArmatureFactory();
    ~ArmatureFactory() override;
    ArmatureFactory(const ArmatureFactory&) = delete;
    ArmatureFactory& operator=(const ArmatureFactory&) = delete;

    // The single factory, created on first use.
    static ArmatureFactory& factory();

    // Start-up: takes (or adds) the event dispatcher of sceneObject, creates the world with it
    // when there is none (or when the dispatcher of the existing one is gone), and registers
    // Update with the Scheduler as a per-frame listener without end. Raises
    // engine::InvalidOperationError when no Scheduler is running.
    void Init(engine::SceneObject& sceneObject);
    // Advances the world's clock by the engine's frame time (the argument is not used).
    void Update(float deltaTime);

    // The skeleton data of a skeletal-data asset, parsed and registered with its atlases when
    // it is not yet; absent for absent data or data without skeleton file.
    SkeletonDataPtr LoadDataSync(const SkeletalDataPtr& data, bool forUI = false, float armatureScale = 0.01f,
                                 float texScale = 1.0f);
    // The same, delivered to callback: at once when the skeleton is registered already, else
    // on the main thread in a later frame. Data without skeleton file: returns at once and
    // never calls back. onError is called instead of callback when the parse fails.
    void LoadDataAsync(const SkeletalDataPtr& data, const Callback& callback, bool forUI = false,
                       float armatureScale = 0.01f, float texScale = 1.0f, const ErrorCallback& onError = {});

    // One skeleton file registered under name (empty: the file's asset name).
    SkeletonDataPtr LoadSkeletonDataSync(const std::shared_ptr<engine::TextAsset>& skeletonFile,
                                         const std::string& name = {}, float scale = 1.0f);
    void LoadSkeletonDataAsync(const std::shared_ptr<engine::TextAsset>& skeletonFile, const Callback& callback,
                               const std::string& name = {}, float scale = 1.0f, const ErrorCallback& onError = {});

    // Registers the texture atlases of data for skeletonData (nothing is parsed again when
    // atlases of data's name are registered already: they take data's materials).
    void LoadTextureDataSync(const SkeletalDataPtr& data, const SkeletonDataPtr& skeletonData, bool forUI = false,
                             float texScale = 1.0f);
    // Parses the atlas file of one texture-atlas entry and registers it under name. Raises
    // engine::ArgumentError for an entry without atlas file and engine::DecodeError for an
    // atlas file that is not an atlas.
    AtlasDataPtr LoadTextureAtlasData(const engine::SkeletalDataAsset::TextureAtlas& textureAtlas,
                                      const std::string& name, float scale = 1.0f, bool forUI = false);

    // Loading from the engine's built-in resources by path: the part of path after
    // "Resources" and before the extension names the resource.
    SkeletonDataPtr LoadSkeletonData(const std::string& path, const std::string& name = {}, float scale = 1.0f);
    AtlasDataPtr LoadTextureAtlasData(const std::string& path, const std::string& name = {}, float scale = 1.0f,
                                      bool forUI = false);

    // A new material with the default (or default UI) shader and texture as main texture.
    std::shared_ptr<engine::Material> GenerateMaterial(const std::string& name,
                                                       const std::shared_ptr<engine::Texture2D>& texture,
                                                       bool forUI = false);
    // The material an atlas is drawn with in a blend mode ("normal": the atlas's own one),
    // made once per mode and canvas and then reused from the atlas's cache.
    std::shared_ptr<engine::Material> GetBlendModeMaterial(engine::skeletal::TextureAtlasData& atlas,
                                                           const std::string& blendMode, bool forUI = false);

    // Absent for an empty name or a name that is not cached.
    SkeletalDataPtr GetCacheSkeletonAsset(const std::string& name) const;
    // Replaces the cached asset of the same data name, or appends data.
    void AddCacheSkeletonAsset(const SkeletalDataPtr& data);

    // Removes every registered skeleton and atlas (disposing them when asked), the working
    // state of armature building and the asset cache. Parses in progress go on.
    void Clear(bool disposeData = true) override;

    // The world's event dispatcher (absent before Init).
    engine::Ref<engine::skeletal::EventDispatcher> soundEventManager() const;
    static engine::skeletal::World* worldInstance();

    const std::vector<SkeletalDataPtr>& cacheSkeletonData() const { return _cacheSkeletonData; }
    const std::list<std::shared_ptr<SkeletonDataAsyncParser>>& parsers() const { return _listParser; }
    // The parse in progress for name, or null.
    SkeletonDataAsyncParser* FindParser(const std::string& name) const;

private:
    void OnSkeletonDataParsed(const SkeletonDataAsyncParser* parser, const std::string& name, SkeletonDataPtr data);
    void OnSkeletonDataFailed(const SkeletonDataAsyncParser* parser);
    void DropParser(const SkeletonDataAsyncParser* parser);

    // Both live to the end of the process (they are never destroyed, so that no exit-time
    // destructor runs after the engine's own statics are gone).
    static engine::skeletal::World* _worldInstance;
    static ArmatureFactory* _factory;
    // The factory that object templates build their armatures with (the last one initialised).
    static ArmatureFactory* _templateFactory;

    engine::Ref<engine::SceneObject> _armatureSceneObject;
    bool _isForUI = false;
    std::vector<SkeletalDataPtr> _cacheSkeletonData;
    std::list<std::shared_ptr<SkeletonDataAsyncParser>> _listParser;
};

}  // namespace Tovik
