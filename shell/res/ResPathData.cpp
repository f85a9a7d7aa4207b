/*
 * Keeps the asset-path to bundle map in memory and converts it to and from its file form. Add and
 * Decode both merge into the current entries, with the incoming side winning.
 */
#include "shell/res/ResPathData.h"

#include "engine/log/Log.h"
#include "shell/res/CatalogueImage.h"
#include "shell/res/CatalogueWriter.h"

namespace Framework {

void ResPathData::AddBundleName(const std::string& resPath, const std::string& bundleName) {
    _mapName2bundle.insert_or_assign(resPath, bundleName);
}

void ResPathData::Add(const ResPathData& other) {
    if (&other == this) return;
    // The sum is an upper bound: 3 entries plus 2 with one path in common reserves for 5 and ends
    // with 4.
    _mapName2bundle.reserve(_mapName2bundle.size() + other._mapName2bundle.size());
    for (const auto& [path, bundle] : other._mapName2bundle) AddBundleName(path, bundle);
}

std::string ResPathData::GetBundleName(const std::string& assetPath) const {
    auto it = _mapName2bundle.find(assetPath);
    if (it != _mapName2bundle.end()) return it->second;
    engine::Log::Info("can not find bundle name, " + assetPath);
    return std::string();
}

bool ResPathData::ContainsBundleName(const std::string& bundleName) const {
    // The map is keyed by path, so finding a bundle means scanning the values; the cost grows with
    // the catalogue.
    for (const auto& entry : _mapName2bundle)
        if (entry.second == bundleName) return true;
    return false;
}

void ResPathData::Decode(const engine::Bytes& bytes) {
    // Built before the map is touched, so an image that is rejected here leaves the entries
    // unchanged.
    const CatalogueImage image(bytes, CatalogueImage::Shape::Text, "asset-path catalogue");
    _mapName2bundle.reserve(_mapName2bundle.size() + image.size());
    for (std::size_t i = 0; i < image.size(); ++i) {
        const std::string_view value = image.text(i);
        auto [it, added] = _mapName2bundle.try_emplace(std::string(image.key(i)), value);
        // try_emplace leaves an existing entry alone, so the new value has to be assigned; a key
        // repeated in the image ends with its later value.
        if (!added) it->second.assign(value);
    }
}

engine::Bytes ResPathData::Encode() const {
    CatalogueWriter w;
    // The entry count comes first, then key and value in turn. The map is unordered, so equal
    // catalogues may encode to different bytes.
    w.Map(_mapName2bundle.size());
    for (const auto& [path, bundle] : _mapName2bundle) {
        w.Text(path);
        w.Text(bundle);
    }
    return w.Take();
}

}  // namespace Framework
