/*
 * Resolves shader names against the engine first and then against a name map built from one
 * bundle. SetResource checks the bundle, retains its handle and fills the map; Find reads the map,
 * and Clear drops map and handle together. The state is static, so all callers share the one
 * current bundle.
 */
#include "shell/res/TovikShaderUtils.h"

#include <utility>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Shader.h"
#include "engine/core/Errors.h"

namespace Framework {

void TovikShaderUtils::SetResource(const std::shared_ptr<TovikResource>& resource) {
    if (!resource) throw engine::ArgumentError("TovikShaderUtils.SetResource: the resource is absent");
    auto bundle = std::dynamic_pointer_cast<engine::AssetBundle>(resource->GetAsset());
    // Checked before anything is retained or replaced, so a rejected handle leaves the current
    // bundle and its map in place.
    if (!bundle || !bundle->IsAlive())
        throw engine::ArgumentError("TovikShaderUtils.SetResource: \"" + resource->url + "\" holds no open bundle");
    // A handle set before keeps the reference it was given: materials made from its shaders
    // may still be in use, and its bundle must not be collected under them.
    resource->Retain();
    _resourceShader = resource;
    // A fresh map replaces the old one, so names found only in an earlier bundle no longer
    // resolve, even though that bundle keeps its reference.
    _mapName2shader = std::make_unique<std::map<std::string, std::shared_ptr<engine::Shader>>>();
    for (const auto& asset : bundle->LoadAllAssets()) {
        auto shader = std::dynamic_pointer_cast<engine::Shader>(asset);
        // A bundle may hold other kinds of asset; these are passed over and not counted.
        if (!shader) continue;
        if (!_mapName2shader->emplace(shader->name(), shader).second)
            throw engine::ArgumentError("TovikShaderUtils.SetResource: an item with the same key has already been added: \"" +
                                        shader->name() + "\" appears twice in \"" + resource->url + "\"");
    }
}

void TovikShaderUtils::Clear() {
    // Without a current handle there is nothing to give back, so a repeated Clear doesn't release
    // twice.
    if (!_resourceShader) return;
    _resourceShader->Release();
    _resourceShader.reset();
    _mapName2shader.reset();
}

std::shared_ptr<engine::Shader> TovikShaderUtils::Find(const std::string& shaderName) {
    // The engine's shader wins when both sides have the name, so a bundle can add names but not
    // override one that the engine resolves.
    if (auto shader = engine::Shader::Find(shaderName)) return shader;
    if (_mapName2shader) {
        auto it = _mapName2shader->find(shaderName);
        if (it != _mapName2shader->end()) return it->second;
    }
    throw engine::KeyNotFoundError("TovikShaderUtils.Find: the shader \"" + shaderName + "\" was not found" +
                                   (_mapName2shader ? "" : " (the shader bundle is not set)"));
}

}  // namespace Framework
