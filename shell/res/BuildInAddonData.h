#pragma once
// The detail of the add-ons shipped inside the app package: add-on key to its resource
// folders (a folder may be listed more than once). Its file form is one MessagePack map of str
// to array of str.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Bytes.h"

namespace Framework {

class BuildInAddonData {
public:
    using List = std::vector<std::string>;
    using Map = std::unordered_map<std::string, List>;

    // Appends resPath to key's list (creating it); duplicates are kept.
    void AddResPath(const std::string& key, const std::string& resPath);
    // The live list of key, created empty when key has none.
    List& GetListResPath(const std::string& key);
    Map& GetAllListResPath() { return _mapKey2listResPath; }
    const Map& GetAllListResPath() const { return _mapKey2listResPath; }

    // Merges a file image; entries with an empty array create no key. Raises
    // engine::DecodeError, adding nothing, when the bytes are not one map of str to array of str.
    void Decode(const engine::Bytes& bytes);
    engine::Bytes Encode() const;

private:
    Map _mapKey2listResPath;
};

}  // namespace Framework
