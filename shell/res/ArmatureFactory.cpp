/*
 * Loads skeletons and texture atlases, from skeletal-data assets or from built-in resources by
 * path, and registers them by name so that later skeleton loads of a name reuse the first result.
 * Asset loads go skeleton first, then atlases; the asynchronous path joins requests for a name
 * that is already being parsed and loads the atlases once the skeleton is there. Init needs a
 * running Scheduler: it sets up the one animation world, which Update then advances, and makes
 * this factory the source for armatures in object templates. Materials come from the asset, from
 * stored resources or are generated here.
 */
#include "shell/res/ArmatureFactory.h"

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/skeletal/Armature.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include "engine/assets/Material.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/skeletal/ObjectDataParser.h"
#include "engine/skeletal/World.h"
#include "shell/core/Scheduler.h"
#include "shell/res/SkeletonDataAsyncParser.h"
#include "shell/res/SkeletonDataSyncParser.h"
#include "shell/res/TovikShaderUtils.h"

namespace Tovik {

using engine::skeletal::TextureAtlasData;

// Shared by all factories. Init creates it and deletes it only to put a new one in its place.
engine::skeletal::World* ArmatureFactory::_worldInstance = nullptr;
ArmatureFactory* ArmatureFactory::_factory = nullptr;
// The factory whose Init ran last; its destructor uses this to tell whether the template
// registration is its own.
ArmatureFactory* ArmatureFactory::_templateFactory = nullptr;

namespace {

// "width" and "height" of an atlas file are read from their text as unsigned integers, so
// both 512 and "512" are accepted.
std::uint32_t AtlasSize(const engine::Json& value, const char* key, const std::string& where) {
    // The text must be digits from start to end: "512px", -5 and 512.0 all raise DecodeError, the
    // last because parsing stops at the dot. A JSON number above the 32-bit range is capped at
    // 4294967295, while the same number written as a string is an error.
    std::string text;
    if (value.is_string()) text = value.get<std::string>();
    else if (value.is_number_unsigned()) return static_cast<std::uint32_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), UINT32_MAX));
    else text = value.dump();
    std::uint32_t out = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, out);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw engine::DecodeError("texture atlas data " + where + ": \"" + key + "\" must be an unsigned integer, not " + value.dump());
    return out;
}

// Parses an atlas file: the runtime's atlas parser, with the size read as above.
std::shared_ptr<TextureAtlasData> ParseAtlas(const std::string& text, float scale, const std::string& where) {
    engine::Json raw = engine::ParseJson(text);
    if (raw.is_discarded()) throw engine::DecodeError("texture atlas data " + where + ": the file is not JSON");
    if (!raw.is_object()) throw engine::InvalidCastError("texture atlas data " + where + ": the JSON document is not an object");
    // The sizes are used only as a pair. With just one of them present, it is still taken out of
    // the document but not applied, and the atlas keeps what the runtime parser gives it.
    const bool sized = raw.contains("width") && raw.contains("height");
    engine::Json width, height;
    // Both fields are removed before the runtime parser sees the document, so a size written as a
    // string never reaches it; AtlasSize reads the saved values afterwards.
    if (raw.contains("width")) {
        width = raw["width"];
        raw.erase("width");
    }
    if (raw.contains("height")) {
        height = raw["height"];
        raw.erase("height");
    }
    auto atlas = engine::skeletal::ObjectDataParser::ParseTextureAtlasData(raw, scale);
    if (sized) {
        atlas->width = AtlasSize(width, "width", where);
        atlas->height = AtlasSize(height, "height", where);
    }
    return atlas;
}

// The built-in resource a path names: the part after "Resources" and before the extension.
std::string ResourceName(const std::string& path) {
    // "Assets/Resources/Anim/Hero_ske.json" is cut after the 9 letters of "Resources", loses the
    // leading slash and then the extension, which gives "Anim/Hero_ske". A path without
    // "Resources" is taken as relative already.
    std::string rest = path;
    if (auto at = path.find("Resources"); at != std::string::npos) rest = path.substr(at + 9);
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    auto slash = rest.find_last_of('/');
    auto dot = rest.find_last_of('.');
    // A dot counts as the start of an extension only after the last slash, so "v1.2/Hero" stays
    // whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) rest.erase(dot);
    return rest;
}

// Keeps the trailing slash so that a file name can be appended directly; a name without a folder
// gives an empty text.
std::string FolderOf(const std::string& resourceName) {
    auto slash = resourceName.find_last_of('/');
    return slash == std::string::npos ? std::string() : resourceName.substr(0, slash + 1);
}

std::string WithoutExtension(const std::string& path) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot);
    return path;
}

// The atlas name of a path: its file name cut at "_tex" ("Anim/Hero_tex.json" -> "Hero").
std::string AtlasNameOf(const std::string& path) {
    std::string file = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (auto cut = file.find("_tex"); cut != std::string::npos) return file.substr(0, cut);
    // Without "_tex" in the file name only the extension goes: "Anim/Hero.json" gives "Hero".
    return WithoutExtension(file);
}

}  // namespace

ArmatureFactory::ArmatureFactory() = default;
ArmatureFactory::~ArmatureFactory() {
    // Only the factory that registered last withdraws the template component; destroying another
    // one leaves that registration in place.
    if (_templateFactory == this) {
        engine::TemplateComponents::Unregister(engine::ObjectTemplate::kArmatureType);
        _templateFactory = nullptr;
    }
}

// Created on the first call; later calls return the same object.
ArmatureFactory& ArmatureFactory::factory() {
    if (!_factory) _factory = new ArmatureFactory();
    return *_factory;
}

engine::skeletal::World* ArmatureFactory::worldInstance() { return _worldInstance; }

void ArmatureFactory::Init(engine::SceneObject& sceneObject) {
    // Checked before anything is changed, so a failed Init adds no component and leaves the world
    // as it was.
    Framework::Scheduler* scheduler = Framework::Scheduler::instance.Get();
    if (!scheduler) throw engine::InvalidOperationError("ArmatureFactory.Init: the Scheduler is not running");
    // A dispatcher already on the object is reused, so calling Init again with the same object
    // does not add a second one.
    engine::Ref<engine::skeletal::EventDispatcher> dispatcher = sceneObject.GetComponent<engine::skeletal::EventDispatcher>();
    if (!dispatcher) dispatcher = sceneObject.AddComponent<engine::skeletal::EventDispatcher>();
    // A world whose dispatcher went with an earlier start-up object is replaced.
    if (!_worldInstance || !_worldInstance->eventManager()) {
        delete _worldInstance;
        _worldInstance = new engine::skeletal::World(dispatcher);
        engine::skeletal::World::yDown = false;
    }
    scheduler->AddFrameListener(1, Framework::Scheduler::Listener::Bind<&ArmatureFactory::Update>(this), 0);
    // Object templates build their armatures from this factory's skeleton registry.
    engine::skeletal::Armature::RegisterTemplateFactory(*this);
    _templateFactory = this;
}

// The scheduler's own argument is ignored; the world advances by the engine's frame time. The
// listener can outlast a usable world pointer only as null, which is skipped.
void ArmatureFactory::Update(float) {
    if (_worldInstance) _worldInstance->AdvanceTime(engine::Time::deltaTime());
}

// An empty reference until Init has created the world.
engine::Ref<engine::skeletal::EventDispatcher> ArmatureFactory::soundEventManager() const {
    return _worldInstance ? _worldInstance->eventManager() : engine::Ref<engine::skeletal::EventDispatcher>();
}

// ---- skeletal-data assets ----

ArmatureFactory::SkeletonDataPtr ArmatureFactory::LoadDataSync(const SkeletalDataPtr& data, bool forUI,
                                                               float armatureScale, float texScale) {
    if (!data || !data->skeletonFile) return nullptr;
    // The skeleton is registered before its atlases are read, so an exception from an atlas leaves
    // the skeleton available by name.
    SkeletonDataPtr result = LoadSkeletonDataSync(data->skeletonFile, data->dataName, armatureScale);
    if (result) LoadTextureDataSync(data, result, forUI, texScale);
    return result;
}

void ArmatureFactory::LoadDataAsync(const SkeletalDataPtr& data, const Callback& callback, bool forUI,
                                    float armatureScale, float texScale, const ErrorCallback& onError) {
    if (!data || !data->skeletonFile) return;
    // Holds the asset by shared pointer, which keeps its atlas entries alive until the parse ends.
    // The atlases are loaded before the requester is called, so it can build an armature at once.
    // When the skeleton is already registered, this runs inside the LoadSkeletonDataAsync call
    // below, before it returns.
    Callback continuation([this, data, callback, forUI, texScale](SkeletonDataPtr skeleton) {
        try {
            LoadTextureDataSync(data, skeleton, forUI, texScale);
        } catch (const std::exception& e) {
            // The skeleton is registered; its requester still hears of it.
            engine::Log::Error("skeletal data \"" + data->dataName + "\": its texture atlases could not be loaded: " + e.what());
        }
        if (callback) callback(std::move(skeleton));
    });
    LoadSkeletonDataAsync(data->skeletonFile, continuation, data->dataName, armatureScale, onError);
}

ArmatureFactory::SkeletonDataPtr ArmatureFactory::LoadSkeletonDataSync(
    const std::shared_ptr<engine::TextAsset>& skeletonFile, const std::string& name, float scale) {
    if (!skeletonFile) return nullptr;
    // The file's own name stands in for a missing one. If that is empty too, the registry lookup
    // is skipped and the file is parsed each time.
    const std::string dataName = name.empty() ? skeletonFile->name() : name;
    if (!dataName.empty())
        if (SkeletonDataPtr known = GetSkeletonData(dataName)) return known;
    SkeletonDataSyncParser parser;
    SkeletonDataPtr result = parser.Parse(dataName, skeletonFile, scale);
    AddSkeletonData(result, dataName);
    return result;
}

void ArmatureFactory::LoadSkeletonDataAsync(const std::shared_ptr<engine::TextAsset>& skeletonFile,
                                            const Callback& callback, const std::string& name, float scale,
                                            const ErrorCallback& onError) {
    if (!skeletonFile) {
        if (callback) callback(nullptr);
        return;
    }
    const std::string dataName = name.empty() ? skeletonFile->name() : name;
    if (!dataName.empty()) {
        if (SkeletonDataPtr known = GetSkeletonData(dataName)) {
            if (callback) callback(std::move(known));
            return;
        }
        // A parse of this name is running: join it.
        if (SkeletonDataAsyncParser* running = FindParser(dataName)) {
            // The joined parse keeps the scale of the request that started it; only the callbacks
            // of this request are added.
            if (callback) running->completeEvent.push_back(callback);
            if (onError) running->errorEvent.push_back(onError);
            return;
        }
    }
    auto parser = std::make_shared<SkeletonDataAsyncParser>();
    // Identifies the parser in the callbacks without owning it. A shared pointer captured there
    // would make the parser hold itself through its own event lists and never be freed.
    const SkeletonDataAsyncParser* key = parser.get();
    _listParser.push_back(parser);
    // The factory's handler goes in ahead of the requester's callback, and of those that join
    // later, so that the skeleton is registered by the time they look it up, given that the parser
    // calls them in list order.
    parser->completeEvent.push_back(
        Callback([this, key, dataName](SkeletonDataPtr data) { OnSkeletonDataParsed(key, dataName, std::move(data)); }));
    if (callback) parser->completeEvent.push_back(callback);
    parser->errorEvent.push_back(ErrorCallback([this, key](const std::string&) { OnSkeletonDataFailed(key); }));
    if (onError) parser->errorEvent.push_back(onError);
    try {
        parser->Parse(dataName, skeletonFile, scale);
    } catch (...) {
        // A parse that throws while starting must not stay in the list, where later requests for
        // the name could find it; the caller still gets the exception.
        DropParser(key);
        throw;
    }
}

// A parser that has finished but is still listed is passed over, since callbacks added to it would
// come too late.
SkeletonDataAsyncParser* ArmatureFactory::FindParser(const std::string& name) const {
    for (const auto& p : _listParser)
        if (p->dataName == name && p->isParsing()) return p.get();
    return nullptr;
}

void ArmatureFactory::OnSkeletonDataParsed(const SkeletonDataAsyncParser* parser, const std::string& name,
                                           SkeletonDataPtr data) {
    // A synchronous load of the same name may have registered it meanwhile; that one stays.
    const std::string key = name.empty() && data ? data->name : name;
    if (data && !GetSkeletonData(key)) AddSkeletonData(data, key);
    DropParser(parser);
}

void ArmatureFactory::OnSkeletonDataFailed(const SkeletonDataAsyncParser* parser) { DropParser(parser); }

// Matches by address, so other parsers stay even if they carry the same name. An address that is
// not in the list removes nothing.
void ArmatureFactory::DropParser(const SkeletonDataAsyncParser* parser) {
    _listParser.remove_if([parser](const std::shared_ptr<SkeletonDataAsyncParser>& p) { return p.get() == parser; });
}

// ---- texture atlases ----

void ArmatureFactory::LoadTextureDataSync(const SkeletalDataPtr& data, const SkeletonDataPtr& skeletonData, bool,
                                          float texScale) {
    if (!skeletonData || !data || data->dataName.empty() || data->textureAtlases.empty()) return;
    // Atlases already registered under this name are not parsed again; they only take over the
    // asset's materials. Entries are paired by position up to the shorter list: with 3 registered
    // and 2 in the asset, the third keeps its materials.
    if (const auto* registered = GetTextureAtlasData(data->dataName)) {
        const std::size_t n = std::min(registered->size(), data->textureAtlases.size());
        for (std::size_t i = 0; i < n; ++i) {
            (*registered)[i]->material = data->textureAtlases[i].material;
            (*registered)[i]->uiMaterial = data->textureAtlases[i].uiMaterial;
        }
        return;
    }
    for (const auto& entry : data->textureAtlases) LoadTextureAtlasData(entry, data->dataName, texScale, false);
}

ArmatureFactory::AtlasDataPtr ArmatureFactory::LoadTextureAtlasData(
    const engine::SkeletalDataAsset::TextureAtlas& textureAtlas, const std::string& name, float scale, bool) {
    // Raised before anything is parsed or registered for this entry.
    if (!textureAtlas.atlasFile)
        throw engine::ArgumentError("skeletal data \"" + name + "\": the texture atlas \"" + textureAtlas.atlasPath +
                                    "\" has no atlas file");
    AtlasDataPtr atlas = ParseAtlas(textureAtlas.atlasFile->text(), scale, "\"" + textureAtlas.atlasPath + "\"");
    // Texture and both materials come from the asset entry as they are, null included; nothing is
    // generated on this path.
    atlas->texture = textureAtlas.texture;
    atlas->material = textureAtlas.material;
    atlas->uiMaterial = textureAtlas.uiMaterial;
    AddTextureAtlasData(atlas, name);
    return atlas;
}

// ---- built-in resources by path ----

ArmatureFactory::SkeletonDataPtr ArmatureFactory::LoadSkeletonData(const std::string& path, const std::string& name,
                                                                   float scale) {
    // A missing file gives a warning and null, unlike a malformed atlas file, which raises an
    // error.
    auto file = engine::Resources::LoadTextAsset(ResourceName(path));
    if (!file) {
        engine::Log::Warning("ArmatureFactory: no skeleton file among the built-in resources for \"" + path + "\"");
        return nullptr;
    }
    return LoadSkeletonDataSync(file, name, scale);
}

ArmatureFactory::AtlasDataPtr ArmatureFactory::LoadTextureAtlasData(const std::string& path, const std::string& name,
                                                                    float scale, bool) {
    const std::string resource = ResourceName(path);
    auto file = engine::Resources::LoadTextAsset(resource);
    if (!file) {
        engine::Log::Warning("ArmatureFactory: no texture atlas among the built-in resources for \"" + path + "\"");
        return nullptr;
    }
    AtlasDataPtr atlas = ParseAtlas(file->text(), scale, "\"" + path + "\"");
    // The registry name follows the path unless the caller gives one: "Anim/Hero_tex.json" is
    // registered as "Hero".
    const std::string atlasName = name.empty() ? AtlasNameOf(path) : name;

    // The image lies next to the atlas file.
    std::string image = FolderOf(resource) + (atlas->imagePath.empty() ? AtlasNameOf(path) + "_tex.png" : atlas->imagePath);
    atlas->texture = engine::Resources::Load<engine::Texture2D>(image);
    if (!atlas->texture)
        engine::Log::Warning("ArmatureFactory: the texture atlas \"" + path + "\" has no image \"" + image + "\"");
    // For "Anim/Hero_tex.png" the stored materials are looked up as "Anim/Hero_tex_Mat" and
    // "Anim/Hero_tex_UI_Mat".
    const std::string imageBase = WithoutExtension(image);
    // A stored material wins over a generated one. Without a texture there is nothing to generate
    // from, so the material stays null, yet the atlas is still registered below.
    auto material = [&](const char* ending, bool forCanvas) -> std::shared_ptr<engine::Material> {
        if (auto stored = engine::Resources::Load<engine::Material>(imageBase + ending)) return stored;
        if (!atlas->texture) return nullptr;
        return GenerateMaterial(atlas->texture->name() + ending, atlas->texture, forCanvas);
    };
    atlas->material = material("_Mat", false);
    atlas->uiMaterial = material("_UI_Mat", true);
    AddTextureAtlasData(atlas, atlasName);
    return atlas;
}

// ---- materials ----

std::shared_ptr<engine::Material> ArmatureFactory::GenerateMaterial(const std::string& name,
                                                                    const std::shared_ptr<engine::Texture2D>& texture,
                                                                    bool forUI) {
    // Canvas and scene rendering use different shaders, which is why each atlas carries two
    // materials.
    auto shader = Framework::TovikShaderUtils::Find(forUI ? defaultUIShaderName : defaultShaderName);
    auto material = std::make_shared<engine::Material>(name, shader);
    material->SetMainTexture(texture);
    return material;
}

std::shared_ptr<engine::Material> ArmatureFactory::GetBlendModeMaterial(TextureAtlasData& atlas,
                                                                        const std::string& blendMode, bool forUI) {
    const std::shared_ptr<engine::Material>& normal = forUI ? atlas.uiMaterial : atlas.material;
    if (blendMode.empty() || blendMode == "normal") return normal;
    // The prefix keeps the two variants apart in the one cache of the atlas: "add" for the scene,
    // "UI_add" for the canvas.
    const std::string key = forUI ? "UI_" + blendMode : blendMode;
    if (auto it = atlas.materialCache.find(key); it != atlas.materialCache.end() && it->second) return it->second;
    auto material = std::make_shared<engine::Material>(key, Framework::TovikShaderUtils::Find(forUI ? blendUIShaderName : blendShaderName));
    // The blend material draws from the same textures as the normal one, including the separate
    // alpha texture when there is one. Without a normal material it is still created and cached,
    // with no texture set.
    if (normal) {
        material->SetMainTexture(normal->mainTexture());
        if (normal->GetTexture("_AlphaTex")) material->SetTexture("_AlphaTex", normal->GetTexture("_AlphaTex"));
    }
    atlas.materialCache[key] = material;
    return material;
}

// ---- cache and clearing ----

ArmatureFactory::SkeletalDataPtr ArmatureFactory::GetCacheSkeletonAsset(const std::string& name) const {
    // An unnamed asset cannot be looked up, even though AddCacheSkeletonAsset accepts one.
    if (name.empty()) return nullptr;
    for (const auto& d : _cacheSkeletonData)
        if (d && d->dataName == name) return d;
    return nullptr;
}

void ArmatureFactory::AddCacheSkeletonAsset(const SkeletalDataPtr& data) {
    if (!data) return;
    for (auto& d : _cacheSkeletonData) {
        if (d && d->dataName == data->dataName) {
            // Replaced in place, so a name occurs at most once and keeps its position in the list.
            d = data;
            return;
        }
    }
    _cacheSkeletonData.push_back(data);
}

void ArmatureFactory::Clear(bool disposeData) {
    // The base class clears first, and disposeData is passed on to it alone; the asset cache below
    // is emptied whatever its value. That drops only this factory's shared references, so assets
    // held elsewhere live on.
    BaseFactory::Clear(disposeData);
    _armatureSceneObject.Reset();
    _isForUI = false;
    _cacheSkeletonData.clear();
}

}  // namespace Tovik
