#include "shell/res/BindingsSkeletal.h"

#include <memory>
#include <string>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/Class.h"
#include "engine/script/LuaDelegate.h"
#include "engine/script/LuaState.h"
#include "engine/scene/BindingsRef.h"
#include "engine/skeletal/EventDispatcher.h"
#include "engine/skeletal/SkeletonData.h"
#include "engine/skeletal/TextureAtlasData.h"
#include "shell/res/ArmatureFactory.h"
#include "shell/res/TovikShaderUtils.h"

namespace Framework {

namespace {

using engine::script::Class;
using Tovik::ArmatureFactory;
using SkeletalDataPtr = ArmatureFactory::SkeletalDataPtr;
using SkeletonDataPtr = ArmatureFactory::SkeletonDataPtr;
using AtlasDataPtr = ArmatureFactory::AtlasDataPtr;

template <class T>
bool Registered(engine::script::LuaState& lua) {
    return engine::script::detail::CoreOf(lua.L())->Find(engine::script::detail::KeyOf<T>()) != nullptr;
}

std::string AssetName(const engine::Asset& a) { return a.name(); }
bool AssetAlive(const engine::Asset& a) { return a.IsAlive(); }
std::string DataNameOf(const engine::SkeletalDataAsset& d) { return d.dataName; }
std::string SkeletonNameOf(const engine::skeletal::SkeletonData& d) { return d.name; }
std::vector<std::string> ArmatureNamesOf(const engine::skeletal::SkeletonData& d) { return d.armatureNames(); }
std::string AtlasNameOf(const engine::skeletal::TextureAtlasData& a) { return a.name; }
std::string ShaderNameOf(const engine::Material& m) { return m.shaderName(); }
std::shared_ptr<engine::Texture2D> MainTextureOf(const engine::Material& m) { return m.mainTexture(); }
int WidthOf(const engine::Texture2D& t) { return t.width(); }
int HeightOf(const engine::Texture2D& t) { return t.height(); }

// The engine types the factory hands to scripts and takes from them. Their own modules may
// register them first (then their registration stands); these give scripts what they need to
// pass them on and tell them apart.
void BindCarriedTypes(engine::script::LuaState& lua) {
    if (!Registered<engine::Asset>(lua))
        Class<engine::Asset>(lua, "Engine.Asset").ReadOnly("name", &AssetName).Method("IsAlive", &AssetAlive);
    if (!Registered<engine::Shader>(lua)) Class<engine::Shader>(lua, "Engine.Shader").Base<engine::Asset>();
    if (!Registered<engine::Texture2D>(lua))
        Class<engine::Texture2D>(lua, "Engine.Texture2D")
            .Base<engine::Asset>()
            .ReadOnly("width", &WidthOf)
            .ReadOnly("height", &HeightOf);
    if (!Registered<engine::Material>(lua))
        Class<engine::Material>(lua, "Engine.Material")
            .Base<engine::Asset>()
            .ReadOnly("shaderName", &ShaderNameOf)
            .ReadOnly("mainTexture", &MainTextureOf);
    if (!Registered<engine::SkeletalDataAsset>(lua))
        Class<engine::SkeletalDataAsset>(lua, "Engine.SkeletalDataAsset")
            .Base<engine::Asset>()
            .ReadOnly("dataName", &DataNameOf);
    if (!Registered<engine::skeletal::SkeletonData>(lua))
        Class<engine::skeletal::SkeletonData>(lua, "Engine.Skeletal.SkeletonData")
            .ReadOnly("name", &SkeletonNameOf)
            .ReadOnly("armatureNames", &ArmatureNamesOf);
    if (!Registered<engine::skeletal::TextureAtlasData>(lua))
        Class<engine::skeletal::TextureAtlasData>(lua, "Engine.Skeletal.TextureAtlasData").ReadOnly("name", &AtlasNameOf);
    if (!Registered<engine::skeletal::EventDispatcher>(lua)) {
        Class<engine::skeletal::EventDispatcher> dispatcher(lua, "Engine.Skeletal.EventDispatcher");
        if (Registered<engine::Component>(lua)) dispatcher.Base<engine::Component>();
    }
}

// ---- Tovik.ArmatureFactory ----

ArmatureFactory* Factory() { return &ArmatureFactory::factory(); }
std::string DefaultShaderName() { return ArmatureFactory::defaultShaderName; }
std::string DefaultUIShaderName() { return ArmatureFactory::defaultUIShaderName; }

void Init(ArmatureFactory& f, engine::Ref<engine::SceneObject> sceneObject) {
    if (!sceneObject) throw engine::ArgumentError("ArmatureFactory.Init: the scene object is absent or destroyed");
    f.Init(*sceneObject);
}

SkeletonDataPtr LoadDataSync1(ArmatureFactory& f, SkeletalDataPtr d) { return f.LoadDataSync(d); }
SkeletonDataPtr LoadDataSync2(ArmatureFactory& f, SkeletalDataPtr d, bool ui) { return f.LoadDataSync(d, ui); }
SkeletonDataPtr LoadDataSync3(ArmatureFactory& f, SkeletalDataPtr d, bool ui, float a) { return f.LoadDataSync(d, ui, a); }
SkeletonDataPtr LoadDataSync4(ArmatureFactory& f, SkeletalDataPtr d, bool ui, float a, float t) {
    return f.LoadDataSync(d, ui, a, t);
}

using Callback = ArmatureFactory::Callback;
void LoadDataAsync2(ArmatureFactory& f, SkeletalDataPtr d, Callback cb) { f.LoadDataAsync(d, cb); }
void LoadDataAsync3(ArmatureFactory& f, SkeletalDataPtr d, Callback cb, bool ui) { f.LoadDataAsync(d, cb, ui); }
void LoadDataAsync4(ArmatureFactory& f, SkeletalDataPtr d, Callback cb, bool ui, float a) { f.LoadDataAsync(d, cb, ui, a); }
void LoadDataAsync5(ArmatureFactory& f, SkeletalDataPtr d, Callback cb, bool ui, float a, float t) {
    f.LoadDataAsync(d, cb, ui, a, t);
}

SkeletonDataPtr LoadSkeletonData1(ArmatureFactory& f, std::string path) { return f.LoadSkeletonData(path); }
SkeletonDataPtr LoadSkeletonData2(ArmatureFactory& f, std::string path, std::string name) {
    return f.LoadSkeletonData(path, name);
}
SkeletonDataPtr LoadSkeletonData3(ArmatureFactory& f, std::string path, std::string name, float scale) {
    return f.LoadSkeletonData(path, name, scale);
}

AtlasDataPtr LoadAtlas1(ArmatureFactory& f, std::string path) { return f.LoadTextureAtlasData(path); }
AtlasDataPtr LoadAtlas2(ArmatureFactory& f, std::string path, std::string name) { return f.LoadTextureAtlasData(path, name); }
AtlasDataPtr LoadAtlas3(ArmatureFactory& f, std::string path, std::string name, float scale) {
    return f.LoadTextureAtlasData(path, name, scale);
}
AtlasDataPtr LoadAtlas4(ArmatureFactory& f, std::string path, std::string name, float scale, bool ui) {
    return f.LoadTextureAtlasData(path, name, scale, ui);
}
// The atlas entry at index (0-based) of a skeletal-data asset.
AtlasDataPtr LoadAtlasEntry(ArmatureFactory& f, SkeletalDataPtr d, int index, std::string name, float scale, bool ui) {
    if (!d) throw engine::ArgumentError("ArmatureFactory.LoadTextureAtlasData: the skeletal data is absent");
    if (index < 0 || static_cast<std::size_t>(index) >= d->textureAtlases.size())
        throw engine::ArgumentOutOfRangeError("ArmatureFactory.LoadTextureAtlasData: \"" + d->dataName + "\" has no texture atlas " +
                                              std::to_string(index));
    return f.LoadTextureAtlasData(d->textureAtlases[static_cast<std::size_t>(index)], name, scale, ui);
}

std::shared_ptr<engine::Material> Generate2(ArmatureFactory& f, std::string name, std::shared_ptr<engine::Texture2D> t) {
    return f.GenerateMaterial(name, t);
}
std::shared_ptr<engine::Material> Generate3(ArmatureFactory& f, std::string name, std::shared_ptr<engine::Texture2D> t,
                                            bool ui) {
    return f.GenerateMaterial(name, t, ui);
}

SkeletalDataPtr GetCache(ArmatureFactory& f, std::string name) { return f.GetCacheSkeletonAsset(name); }
void AddCache(ArmatureFactory& f, SkeletalDataPtr d) { f.AddCacheSkeletonAsset(d); }
void Clear0(ArmatureFactory& f) { f.Clear(); }
void Clear1(ArmatureFactory& f, bool dispose) { f.Clear(dispose); }
SkeletonDataPtr GetSkeletonData(ArmatureFactory& f, std::string name) { return f.GetSkeletonData(name); }
engine::Ref<engine::skeletal::EventDispatcher> SoundEventManager(ArmatureFactory& f) { return f.soundEventManager(); }

}  // namespace

void BindSkeletal(engine::script::LuaState& lua) {
    BindCarriedTypes(lua);

    Class<TovikShaderUtils>(lua, "Framework.TovikShaderUtils")
        .Ctor<>()
        .StaticMethod("SetResource", &TovikShaderUtils::SetResource)
        .StaticMethod("Clear", &TovikShaderUtils::Clear)
        .StaticMethod("Find", &TovikShaderUtils::Find);

    Class<ArmatureFactory>(lua, "Tovik.ArmatureFactory")
        .StaticProperty("factory", &Factory)
        .StaticProperty("defaultShaderName", &DefaultShaderName)
        .StaticProperty("defaultUIShaderName", &DefaultUIShaderName)
        .Method("Init", &Init)
        .Method("Update", &ArmatureFactory::Update)
        .Method("LoadDataSync", &LoadDataSync1)
        .Method("LoadDataSync", &LoadDataSync2)
        .Method("LoadDataSync", &LoadDataSync3)
        .Method("LoadDataSync", &LoadDataSync4)
        .Method("LoadDataAsync", &LoadDataAsync2)
        .Method("LoadDataAsync", &LoadDataAsync3)
        .Method("LoadDataAsync", &LoadDataAsync4)
        .Method("LoadDataAsync", &LoadDataAsync5)
        .Method("LoadSkeletonData", &LoadSkeletonData1)
        .Method("LoadSkeletonData", &LoadSkeletonData2)
        .Method("LoadSkeletonData", &LoadSkeletonData3)
        .Method("LoadTextureAtlasData", &LoadAtlas1)
        .Method("LoadTextureAtlasData", &LoadAtlas2)
        .Method("LoadTextureAtlasData", &LoadAtlas3)
        .Method("LoadTextureAtlasData", &LoadAtlas4)
        .Method("LoadTextureAtlasData", &LoadAtlasEntry)
        .Method("GenerateMaterial", &Generate2)
        .Method("GenerateMaterial", &Generate3)
        .Method("GetCacheSkeletonAsset", &GetCache)
        .Method("AddCacheSkeletonAsset", &AddCache)
        .Method("GetSkeletonData", &GetSkeletonData)
        .Method("Clear", &Clear0)
        .Method("Clear", &Clear1)
        .ReadOnly("soundEventManager", &SoundEventManager);
}

}  // namespace Framework
