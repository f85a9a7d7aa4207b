/*
 * Keeps skeleton data and texture atlases in two separate maps and builds armature components from
 * them. The two maps are linked only by name: BuildArmatureComponent looks up both under one data
 * name, so atlases must be registered under the name of their skeleton to be found. The data is
 * held by shared pointer, so an armature built earlier keeps its data after the entry here is
 * removed, though in the disposed state if disposal was asked for.
 */
#include "engine/skeletal/BaseFactory.h"

#include <utility>

#include "engine/log/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/skeletal/Armature.h"

namespace engine::skeletal {

bool BaseFactory::AddSkeletonData(std::shared_ptr<SkeletonData> data, const std::string& name) {
    if (!data) return false;
    std::string key = name.empty() ? data->name : name;
    auto it = skeletons_.find(key);
    if (it != skeletons_.end()) {
        // The comparison is by pointer, so registering the same object again succeeds quietly,
        // while an equal but separately parsed copy is refused.
        if (it->second == data) return true;
        Log::Warning("skeletal factory: skeleton data \"" + key + "\" is already registered; the new data is not added");
        return false;
    }
    skeletons_.emplace(std::move(key), std::move(data));
    return true;
}

std::shared_ptr<SkeletonData> BaseFactory::GetSkeletonData(const std::string& name) const {
    auto it = skeletons_.find(name);
    return it == skeletons_.end() ? nullptr : it->second;
}

void BaseFactory::RemoveSkeletonData(const std::string& name, bool disposeData) {
    auto it = skeletons_.find(name);
    if (it == skeletons_.end()) return;
    // Dispose acts on the shared object itself, so other holders of the pointer see its effect
    // too. Pass false for disposeData while armatures still use the data.
    if (disposeData) it->second->Dispose();
    skeletons_.erase(it);
}

void BaseFactory::AddTextureAtlasData(std::shared_ptr<TextureAtlasData> atlas, const std::string& name) {
    if (!atlas) return;
    std::string key = name.empty() ? atlas->name : name;
    auto& list = atlases_[key];
    for (const auto& a : list)
        if (a == atlas) return;
    list.push_back(std::move(atlas));
}

const std::vector<std::shared_ptr<TextureAtlasData>>* BaseFactory::GetTextureAtlasData(const std::string& name) const {
    auto it = atlases_.find(name);
    // The pointer leads into the map. It stays valid while other names are added, but not once
    // this name is removed or the registry cleared.
    return it == atlases_.end() || it->second.empty() ? nullptr : &it->second;
}

void BaseFactory::RemoveTextureAtlasData(const std::string& name, bool disposeData) {
    auto it = atlases_.find(name);
    if (it == atlases_.end()) return;
    if (disposeData)
        for (auto& a : it->second) a->Dispose();
    atlases_.erase(it);
}

void BaseFactory::Clear(bool disposeData) {
    if (disposeData) {
        // An object registered under two names gets Dispose called once for each of them.
        for (auto& [n, d] : skeletons_) d->Dispose();
        for (auto& [n, list] : atlases_)
            for (auto& a : list) a->Dispose();
    }
    skeletons_.clear();
    atlases_.clear();
}

std::vector<std::string> BaseFactory::skeletonNames() const {
    std::vector<std::string> out;
    for (const auto& [n, d] : skeletons_) out.push_back(n);
    return out;
}

Ref<Armature> BaseFactory::BuildArmatureComponent(const std::string& armatureName, const std::string& dataName,
                                                  SceneObject& object) {
    auto data = GetSkeletonData(dataName);
    if (!data) {
        Log::Warning("skeletal factory: no skeleton data \"" + dataName + "\" is registered");
        return {};
    }
    // Both lookups come before AddComponent, so a failed build leaves the object without a stray
    // component.
    const SkeletonData::ArmatureData* arm = armatureName.empty() ? (data->armatures.empty() ? nullptr : &data->armatures.front())
                                                                 : data->GetArmature(armatureName);
    if (!arm) {
        Log::Warning("skeletal factory: skeleton data \"" + dataName + "\" has no armature \"" + armatureName + "\"");
        return {};
    }
    auto component = object.AddComponent<Armature>();
    // Its images come from the atlases registered under the same name: without them it would
    // stand there drawing nothing.
    if (const auto* atlases = GetTextureAtlasData(dataName)) component->SetTextureAtlases(*atlases);
    // arm->name is passed in place of armatureName, which may be empty. It refers into the
    // skeleton data, which the registry keeps alive during the call.
    component->Setup(std::move(data), arm->name);
    return component;
}

}  // namespace engine::skeletal
