#pragma once
// The dependency catalogue: for every bundle, the bundles that must be open before it (direct
// dependencies, no name twice in one list). Its file form is one MessagePack map of str to
// array of str. Bundles keep the order in which they were first added; that order is the
// order of Encode and of RemoveRedundantDepends.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Bytes.h"

namespace Framework {

class ResDependData {
public:
    using List = std::vector<std::string>;
    using Map = std::unordered_map<std::string, List>;

    Map& GetAllDependData() { return _mapName2depend; }
    const Map& GetAllDependData() const { return _mapName2depend; }

    // Appends dependName to bundleName's list (creating it) unless the list holds it already.
    void AddDepend(const std::string& bundleName, const std::string& dependName);
    // AddDepend for every name in order; an empty list adds nothing, not even the key.
    void AddDepend(const std::string& bundleName, const List& list);
    void Add(const ResDependData& other);
    // The live list of bundleName, or nullptr for a bundle without entry.
    List* GetDepends(const std::string& bundleName);
    const List* GetDepends(const std::string& bundleName) const;

    // Drops from each bundle's list the names that another direct dependency of the bundle
    // lists directly (one level deep); lists changed for earlier bundles are seen by later ones.
    void RemoveRedundantDepends();

    // Merges a file image; entries with an empty array create no key. Raises
    // engine::DecodeError, adding nothing, when the bytes are not one map of str to array of str.
    void Decode(const engine::Bytes& bytes);
    engine::Bytes Encode() const;

private:
    List& ListOf(const std::string& bundleName);

    Map _mapName2depend;
    std::vector<std::string> _listBundle;  // bundles in the order they were first added
};

}  // namespace Framework
