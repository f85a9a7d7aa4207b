/*
 * Converts between the in-memory map of add-on folders and its MessagePack form, reading through a
 * checked CatalogueImage and writing through a CatalogueWriter.
 */
#include "shell/res/BuildInAddonData.h"

#include "shell/res/CatalogueImage.h"
#include "shell/res/CatalogueWriter.h"

namespace Framework {

void BuildInAddonData::AddResPath(const std::string& key, const std::string& resPath) {
    _mapKey2listResPath[key].push_back(resPath);
}

BuildInAddonData::List& BuildInAddonData::GetListResPath(const std::string& key) { return _mapKey2listResPath[key]; }

void BuildInAddonData::Decode(const engine::Bytes& bytes) {
    // The constructor checks the entire input, so a bad entry throws before the loop has touched
    // the map.
    const CatalogueImage image(bytes, CatalogueImage::Shape::TextList, "built-in add-on detail");
    std::string key;
    for (std::size_t i = 0; i < image.size(); ++i) {
        const std::size_t n = image.listSize(i);
        if (n == 0) continue;
        key.assign(image.key(i));
        // An existing key is extended: decoding a: [x] twice leaves a: [x, x].
        List& list = _mapKey2listResPath[key];
        for (std::size_t j = 0; j < n; ++j) list.emplace_back(image.listItem(i, j));
    }
}

engine::Bytes BuildInAddonData::Encode() const {
    CatalogueWriter w;
    // Counts precede their elements, so each must match what the loops write.
    w.Map(_mapKey2listResPath.size());
    for (const auto& [key, list] : _mapKey2listResPath) {
        w.Text(key);
        w.List(list.size());
        for (const auto& path : list) w.Text(path);
    }
    return w.Take();
}

}  // namespace Framework
