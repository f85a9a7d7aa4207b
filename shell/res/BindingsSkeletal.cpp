/*
 * Exposes the shader lookup and the skeletal-data factory to Lua scripts. BindSkeletal is the
 * entry point: it first registers the engine types that the factory passes to and from scripts,
 * unless the Lua state has them already, and then the two classes themselves. Factory methods that
 * fit the binding are registered directly, while the others go through small free functions that
 * check arguments, drop a parameter or change a parameter's form before calling the factory.
 * Scripts reach the one factory through a static property, so all of them share its registered
 * skeletons, atlases and asset cache.
 */
#include "shell/res/BindingsSkeletal.h"

#include <memory>
#include <string>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/SkeletalDataAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/skeletal/Armature.h"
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
using engine::script::Defaults;
using Tovik::ArmatureFactory;
using SkeletalDataPtr = ArmatureFactory::SkeletalDataPtr;
using SkeletonDataPtr = ArmatureFactory::SkeletonDataPtr;
using AtlasDataPtr = ArmatureFactory::AtlasDataPtr;

// Looks T up by its type key in the registry belonging to this Lua state, so the answer holds for
// one state only and depends on which modules were bound to it earlier.
template <class T>
bool Registered(engine::script::LuaState& lua) {
    return engine::script::detail::CoreOf(lua.L())->Find(engine::script::detail::KeyOf<T>()) != nullptr;
}

// These accessors serve as template arguments of ReadOnly and Method below. Names and the armature
// list are returned by value, so what a script does with its result does not alter the engine
// object.
std::string AssetName(const engine::Asset& a) { return a.name(); }
bool AssetAlive(const engine::Asset& a) { return a.IsAlive(); }
std::string DataNameOf(const engine::SkeletalDataAsset& d) { return d.dataName; }
std::string SkeletonNameOf(const engine::skeletal::SkeletonData& d) { return d.name; }
std::vector<std::string> ArmatureNamesOf(const engine::skeletal::SkeletonData& d) { return d.armatureNames(); }
std::string AtlasNameOf(const engine::skeletal::TextureAtlasData& a) { return a.name; }
std::string ShaderNameOf(const engine::Material& m) { return m.shaderName(); }
// Returns a shared owner, so the texture stays alive while the result is held, even if the
// material goes away first.
std::shared_ptr<engine::Texture2D> MainTextureOf(const engine::Material& m) { return m.mainTexture(); }
int WidthOf(const engine::Texture2D& t) { return t.width(); }
int HeightOf(const engine::Texture2D& t) { return t.height(); }

// The engine types the factory hands to scripts and takes from them. Their own modules may
// register them first (then their registration stands); these give scripts what they need to
// pass them on and tell them apart.
void BindCarriedTypes(engine::script::LuaState& lua) {
    // Asset is handled first because the Shader, Texture2D, Material and SkeletalDataAsset
    // registrations below name it as their base. Each check is separate: a state that already has
    // Texture2D but not Material keeps the former as it is and gains only the latter.
    if (!Registered<engine::Asset>(lua))
        Class<engine::Asset>(lua, "Engine.Asset").ReadOnly<&AssetName>("name").Method<&AssetAlive>("IsAlive");
    if (!Registered<engine::Shader>(lua)) Class<engine::Shader>(lua, "Engine.Shader").Base<engine::Asset>();
    if (!Registered<engine::Texture2D>(lua))
        Class<engine::Texture2D>(lua, "Engine.Texture2D")
            .Base<engine::Asset>()
            .ReadOnly<&WidthOf>("width")
            .ReadOnly<&HeightOf>("height");
    if (!Registered<engine::Material>(lua))
        Class<engine::Material>(lua, "Engine.Material")
            .Base<engine::Asset>()
            .ReadOnly<&ShaderNameOf>("shaderName")
            .ReadOnly<&MainTextureOf>("mainTexture");
    if (!Registered<engine::SkeletalDataAsset>(lua))
        Class<engine::SkeletalDataAsset>(lua, "Engine.SkeletalDataAsset")
            .Base<engine::Asset>()
            .ReadOnly<&DataNameOf>("dataName");
    if (!Registered<engine::skeletal::SkeletonData>(lua))
        Class<engine::skeletal::SkeletonData>(lua, "Engine.Skeletal.SkeletonData")
            .ReadOnly<&SkeletonNameOf>("name")
            .ReadOnly<&ArmatureNamesOf>("armatureNames");
    if (!Registered<engine::skeletal::TextureAtlasData>(lua))
        Class<engine::skeletal::TextureAtlasData>(lua, "Engine.Skeletal.TextureAtlasData").ReadOnly<&AtlasNameOf>("name");
    // The base is linked only if Component is registered by now. Binding Component later does not
    // add it here, so the order in which modules are bound decides whether scripts see a
    // dispatcher as a component.
    if (!Registered<engine::skeletal::EventDispatcher>(lua)) {
        Class<engine::skeletal::EventDispatcher> dispatcher(lua, "Engine.Skeletal.EventDispatcher");
        if (Registered<engine::Component>(lua)) dispatcher.Base<engine::Component>();
    }
}

// ---- Tovik.ArmatureFactory ----

ArmatureFactory* Factory() { return &ArmatureFactory::factory(); }
std::string DefaultShaderName() { return ArmatureFactory::defaultShaderName; }
std::string DefaultUIShaderName() { return ArmatureFactory::defaultUIShaderName; }

// Takes a Ref rather than the plain reference of the factory's own Init, so that an absent or
// destroyed object becomes an error for the script before anything is dereferenced.
void Init(ArmatureFactory& f, engine::Ref<engine::SceneObject> sceneObject) {
    if (!sceneObject) throw engine::ArgumentError("ArmatureFactory.Init: the scene object is absent or destroyed");
    f.Init(*sceneObject);
}

using Callback = ArmatureFactory::Callback;
// Scripts pass no error callback: a failed parse is logged by the factory.
void LoadDataAsync(ArmatureFactory& f, SkeletalDataPtr d, Callback cb, bool ui, float a, float t) {
    // Leaving out the error callback also makes the scale of the textures the last parameter, so
    // the three defaults registered for this function line up with ui, a and t.
    f.LoadDataAsync(d, cb, ui, a, t);
}
using LoadByPath = SkeletonDataPtr (ArmatureFactory::*)(const std::string&, const std::string&, float);
using AtlasByPath = AtlasDataPtr (ArmatureFactory::*)(const std::string&, const std::string&, float, bool);

// The atlas entry at index (0-based) of a skeletal-data asset.
AtlasDataPtr LoadAtlasEntry(ArmatureFactory& f, SkeletalDataPtr d, int index, std::string name, float scale, bool ui) {
    if (!d) throw engine::ArgumentError("ArmatureFactory.LoadTextureAtlasData: the skeletal data is absent");
    // Checks the sign before the cast to an unsigned type. With two atlases, 0 and 1 pass while -1
    // and 2 raise; an asset without atlases rejects every index.
    if (index < 0 || static_cast<std::size_t>(index) >= d->textureAtlases.size())
        throw engine::ArgumentOutOfRangeError("ArmatureFactory.LoadTextureAtlasData: \"" + d->dataName + "\" has no texture atlas " +
                                              std::to_string(index));
    // The factory receives a reference into the asset's own list; d, held by value, keeps that
    // asset alive during the call.
    return f.LoadTextureAtlasData(d->textureAtlases[static_cast<std::size_t>(index)], name, scale, ui);
}

SkeletalDataPtr GetCache(ArmatureFactory& f, std::string name) { return f.GetCacheSkeletonAsset(name); }
void AddCache(ArmatureFactory& f, SkeletalDataPtr d) { f.AddCacheSkeletonAsset(d); }
// GetSkeletonData is inherited from the base factory, so its member pointer would name that class;
// this wrapper gives the binding a function on ArmatureFactory itself.
SkeletonDataPtr GetSkeletonData(ArmatureFactory& f, std::string name) { return f.GetSkeletonData(name); }
engine::Ref<engine::skeletal::EventDispatcher> SoundEventManager(ArmatureFactory& f) { return f.soundEventManager(); }

// The runtime's armature building for scripts: an armature component for the armature of the
// data registered under dataName, on gameObject (a new object named after the armature when
// absent), drawing with that data's atlases; nil, with a warning, when nothing is registered.
engine::Ref<engine::skeletal::Armature> Build(ArmatureFactory& f, const std::string& armatureName, const std::string& dataName,
                                              engine::Ref<engine::SceneObject> gameObject) {
    // An active scene is needed only when no object was passed. An empty armature name falls back
    // to the data name: "" with "hero" creates an object called "hero".
    if (!gameObject) {
        engine::Scene* scene = engine::Scene::Active();
        if (!scene) throw engine::InvalidOperationError("ArmatureFactory.BuildArmatureComponent: there is no scene");
        gameObject = scene->CreateObject(armatureName.empty() ? dataName : armatureName);
    }
    return f.BuildArmatureComponent(armatureName, dataName, *gameObject);
}

}  // namespace

void BindSkeletal(engine::script::LuaState& lua) {
    BindCarriedTypes(lua);

    Class<TovikShaderUtils>(lua, "Framework.TovikShaderUtils")
        .Ctor<>()
        .StaticMethod<&TovikShaderUtils::SetResource>("SetResource")
        .StaticMethod<&TovikShaderUtils::Clear>("Clear")
        .StaticMethod<&TovikShaderUtils::Find>("Find");

    // Function pointers carry no C++ default arguments, so Defaults repeats those of
    // ArmatureFactory.h for the trailing parameters; change both together. The casts pick the
    // by-path overloads. LoadTextureAtlasData is registered twice, by path and by asset entry, and
    // the entry form has no defaults, so a script passes its index, name, scale and UI flag
    // explicitly.
    Class<ArmatureFactory>(lua, "Tovik.ArmatureFactory")
        .StaticProperty<&Factory>("factory")
        .StaticProperty<&DefaultShaderName>("defaultShaderName")
        .StaticProperty<&DefaultUIShaderName>("defaultUIShaderName")
        .Method<&Init>("Init")
        .Method<&ArmatureFactory::Update>("Update")
        .Method<&ArmatureFactory::LoadDataSync>("LoadDataSync", Defaults(false, 0.01f, 1.0f))
        .Method<&LoadDataAsync>("LoadDataAsync", Defaults(false, 0.01f, 1.0f))
        .Method<static_cast<LoadByPath>(&ArmatureFactory::LoadSkeletonData)>("LoadSkeletonData",
                                                                              Defaults(std::string(), 1.0f))
        .Method<static_cast<AtlasByPath>(&ArmatureFactory::LoadTextureAtlasData)>("LoadTextureAtlasData",
                                                                                  Defaults(std::string(), 1.0f, false))
        .Method<&LoadAtlasEntry>("LoadTextureAtlasData")
        .Method<&ArmatureFactory::GenerateMaterial>("GenerateMaterial", Defaults(false))
        .Method<&GetCache>("GetCacheSkeletonAsset")
        .Method<&AddCache>("AddCacheSkeletonAsset")
        .Method<&GetSkeletonData>("GetSkeletonData")
        .Method<&ArmatureFactory::Clear>("Clear", Defaults(true))
        .Method<&Build>("BuildArmatureComponent", Defaults(engine::Ref<engine::SceneObject>()))
        .ReadOnly<&SoundEventManager>("soundEventManager");
}

}  // namespace Framework
