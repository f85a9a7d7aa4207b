/*
 * Keeps the versions in a hash map for lookup and the keys in a separate list for order, since the
 * map has no order of its own. Merging and decoding both fill the two through AddPack, so a
 * repeated key takes the later version. Add and Encode walk the keys in the sequence that
 * CatalogueOrder::Keys yields from the pair.
 */
#include "shell/res/AddonPackData.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "shell/res/CatalogueImage.h"
#include "shell/res/CatalogueOrder.h"
#include "shell/res/CatalogueWriter.h"

namespace Framework {

namespace {

// A version text as a signed 32-bit decimal number; anything else is a format error.
std::int32_t ParseVersion(const std::string& text) {
    if (auto v = engine::ParseInt32(text)) return *v;
    throw engine::FormatError("version \"" + text + "\" is not a 32-bit decimal number");
}

}  // namespace

void AddonPackData::AddPack(const std::string& key, const std::string& version) {
    // try_emplace leaves the stored version of a known key alone and reports that through added,
    // so a key enters the list only with its first version.
    auto [it, added] = _mapKey2version.try_emplace(key, version);
    if (added)
        _listKey.push_back(key);
    else
        it->second = version;
}

void AddonPackData::RemovePack(const std::string& key) {
    _mapKey2version.erase(key);
    _listKey.erase(std::remove(_listKey.begin(), _listKey.end(), key), _listKey.end());
}

void AddonPackData::Add(const AddonPackData& other) {
    if (&other == this) return;
    for (const std::string* key : CatalogueOrder::Keys(other._mapKey2version, other._listKey))
        AddPack(*key, other._mapKey2version.at(*key));
}

bool AddonPackData::ContainsPack(const std::string& key) const { return _mapKey2version.count(key) != 0; }

bool AddonPackData::ContainsPack(const std::string& key, const std::string& version) const {
    auto it = _mapKey2version.find(key);
    if (it == _mapKey2version.end()) return false;
    const std::string& stored = it->second;
    if (version.empty()) return true;
    // Length decides before any parsing: stored "100000000" satisfies asked "1234567890" although
    // its number is smaller. Stored "12" against asked "9" has no 9-character side, so it goes on
    // to 12 >= 9.
    if (stored.size() != version.size()) {
        if (stored.size() == 9) return true;
        if (version.size() == 9) return false;
    }
    return ParseVersion(stored) >= ParseVersion(version);
}

void AddonPackData::Decode(const engine::Bytes& bytes) {
    // The image is built before the first AddPack, so bytes it rejects leave the list as it was.
    const CatalogueImage image(bytes, CatalogueImage::Shape::Text, "add-on package list");
    _mapKey2version.reserve(_mapKey2version.size() + image.size());
    std::string key;
    std::string version;
    for (std::size_t i = 0; i < image.size(); ++i) {
        key.assign(image.key(i));
        version.assign(image.text(i));
        AddPack(key, version);
    }
}

engine::Bytes AddonPackData::Encode() const {
    CatalogueWriter w;
    const auto keys = CatalogueOrder::Keys(_mapKey2version, _listKey);
    w.Map(keys.size());
    for (const std::string* key : keys) {
        w.Text(*key);
        w.Text(_mapKey2version.at(*key));
    }
    return w.Take();
}

}  // namespace Framework
