/*
 * Keeps a duplicate-free dependency list for each bundle and converts the whole to and from its
 * binary form. Merging and decoding both add names through AddDepend, which gets or creates the
 * list through ListOf. Pruning, merging and encoding take their bundle sequence from the map
 * together with the recorded insertion order.
 */
#include "shell/res/ResDependData.h"

#include <algorithm>

#include "shell/res/CatalogueImage.h"
#include "shell/res/CatalogueOrder.h"
#include "shell/res/CatalogueWriter.h"

namespace Framework {

ResDependData::List& ResDependData::ListOf(const std::string& bundleName) {
    auto [it, added] = _mapName2depend.try_emplace(bundleName);
    // Recorded only when the key is new, so repeated additions to a bundle do not repeat it in the
    // order list.
    if (added) _listBundle.push_back(bundleName);
    return it->second;
}

void ResDependData::AddDepend(const std::string& bundleName, const std::string& dependName) {
    List& list = ListOf(bundleName);
    if (std::find(list.begin(), list.end(), dependName) == list.end()) list.push_back(dependName);
}

void ResDependData::AddDepend(const std::string& bundleName, const List& list) {
    if (list.empty()) return;
    const List names = list;  // list may be bundleName's own live list
    for (const auto& name : names) AddDepend(bundleName, name);
}

void ResDependData::Add(const ResDependData& other) {
    if (&other == this) return;
    // A bundle whose list is empty in other is not created here, because AddDepend ignores empty
    // lists.
    for (const std::string* key : CatalogueOrder::Keys(other._mapName2depend, other._listBundle))
        AddDepend(*key, other._mapName2depend.at(*key));
}

ResDependData::List* ResDependData::GetDepends(const std::string& bundleName) {
    auto it = _mapName2depend.find(bundleName);
    // The pointer survives the adding of other bundles, since unordered_map does not move its
    // elements on rehashing; erasing the key ends it.
    return it == _mapName2depend.end() ? nullptr : &it->second;
}

const ResDependData::List* ResDependData::GetDepends(const std::string& bundleName) const {
    auto it = _mapName2depend.find(bundleName);
    return it == _mapName2depend.end() ? nullptr : &it->second;
}

// With A: [B, C] and B: [C], C is dropped from A. Order matters: with B: [C, D], C: [D] and A: [B,
// D], handling B first shortens it to [C], so A keeps D; handling A first removes D from A.
void ResDependData::RemoveRedundantDepends() {
    std::vector<std::string> redundant;
    for (const std::string* bundle : CatalogueOrder::Keys(_mapName2depend, _listBundle)) {
        List& list = _mapName2depend.at(*bundle);
        for (std::size_t i = list.size(); i-- > 0;) {
            auto dep = _mapName2depend.find(list[i]);
            if (dep == _mapName2depend.end()) continue;
            // Names are copied and erased only after the scan, so the list keeps its size while it
            // is indexed. A name collected twice is simply not found the second time.
            for (const auto& name : dep->second)
                if (std::find(list.begin(), list.end(), name) != list.end()) redundant.push_back(name);
        }
        for (const auto& name : redundant) {
            auto at = std::find(list.begin(), list.end(), name);
            if (at != list.end()) list.erase(at);
        }
        redundant.clear();
    }
}

void ResDependData::Decode(const engine::Bytes& bytes) {
    const CatalogueImage image(bytes, CatalogueImage::Shape::TextList, "dependency catalogue");
    _mapName2depend.reserve(_mapName2depend.size() + image.size());
    std::string bundle;
    std::string depend;
    for (std::size_t i = 0; i < image.size(); ++i) {
        const std::size_t n = image.listSize(i);
        if (n == 0) continue;
        bundle.assign(image.key(i));
        for (std::size_t j = 0; j < n; ++j) {
            depend.assign(image.listItem(i, j));
            // Adding name by name merges with entries already present and skips repeats within the
            // file.
            AddDepend(bundle, depend);
        }
    }
}

engine::Bytes ResDependData::Encode() const {
    CatalogueWriter w;
    const auto keys = CatalogueOrder::Keys(_mapName2depend, _listBundle);
    // Counts precede their contents: a: [b, c] is written as map of 1, a, list of 2, b, c.
    w.Map(keys.size());
    for (const std::string* key : keys) {
        const List& list = _mapName2depend.at(*key);
        w.Text(*key);
        w.List(list.size());
        for (const auto& name : list) w.Text(name);
    }
    return w.Take();
}

}  // namespace Framework
