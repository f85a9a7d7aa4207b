#pragma once
// The add-on package list: add-on key to version (a text of decimal digits), with the keys in
// the order in which they were first added. Its file form is one MessagePack map of str to
// str, written in key-list order; decoding rebuilds the key list from the file's order.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Bytes.h"

namespace Framework {

class AddonPackData {
public:
    using Map = std::unordered_map<std::string, std::string>;

    Map& GetAllPackData() { return _mapKey2version; }
    const Map& GetAllPackData() const { return _mapKey2version; }
    std::vector<std::string>& GetAllPackageKey() { return _listKey; }
    const std::vector<std::string>& GetAllPackageKey() const { return _listKey; }

    // Replaces the version of a known key (its place in the key list stays), or adds the key
    // at the end of the list.
    void AddPack(const std::string& key, const std::string& version);
    // Removes key from the map and the key list; an absent key is ignored.
    void RemovePack(const std::string& key);
    // AddPack for every entry of other, in other's key order.
    void Add(const AddonPackData& other);

    // Whether the stored version of key satisfies version: false for an unknown key; true for
    // an empty (or missing) version; a 9-character stored version beats any asked version of
    // another length, and a 9-character asked version beats any stored one of another
    // length; otherwise both are read as signed 32-bit decimal numbers and compared
    // (stored >= asked). A version that is not such a number raises engine::FormatError.
    bool ContainsPack(const std::string& key, const std::string& version) const;
    bool ContainsPack(const std::string& key) const;

    // Merges a file image with AddPack, in the file's order. Raises engine::DecodeError,
    // adding nothing, when the bytes are not one map of str to str.
    void Decode(const engine::Bytes& bytes);
    engine::Bytes Encode() const;

private:
    Map _mapKey2version;
    std::vector<std::string> _listKey;
};

}  // namespace Framework
