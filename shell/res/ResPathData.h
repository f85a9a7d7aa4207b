#pragma once
// The asset-path catalogue: for every loadable asset path, the name of the bundle that holds
// it. Its file form is one MessagePack map of str to str.
#include <string>
#include <unordered_map>

#include "engine/core/Bytes.h"

namespace Framework {

class ResPathData {
public:
    using Map = std::unordered_map<std::string, std::string>;

    Map& GetAllDatas() { return _mapName2bundle; }
    const Map& GetAllDatas() const { return _mapName2bundle; }

    // Sets the bundle of resPath, replacing an earlier one.
    void AddBundleName(const std::string& resPath, const std::string& bundleName);
    // Every entry of other, other's entries winning.
    void Add(const ResPathData& other);
    // The bundle of assetPath; the empty text (and an information line in the log) when the
    // catalogue has none.
    std::string GetBundleName(const std::string& assetPath) const;
    // True when at least one asset path maps to bundleName.
    bool ContainsBundleName(const std::string& bundleName) const;

    // Merges the entries of a file image (the image's entries win). Raises engine::DecodeError,
    // adding nothing, when the bytes are not one map of str to str.
    void Decode(const engine::Bytes& bytes);
    engine::Bytes Encode() const;

private:
    Map _mapName2bundle;
};

}  // namespace Framework
