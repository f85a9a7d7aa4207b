#pragma once
// One resource update of a version file: the archive's version, its path relative to the
// file's resUrl, its MD5 digest, its size in bytes and whether the user may skip it.
#include <cstdint>
#include <string>

#include "engine/core/Json.h"

namespace Framework {

class ResVersion {
public:
    ResVersion() = default;

    std::string version;
    std::string url;
    std::string md5;
    std::int64_t size = 0;
    bool forceUpdate = false;

    // The entry as it is written in a version file: "version", "url", "md5", "size",
    // "forceUpdate", in that order.
    engine::Json ToJson() const;
    // Reads one entry of "resVersions"; engine::DecodeError naming the key when a required key
    // is missing or null, or a value has the wrong type. "size" must be a whole number in the
    // signed 64-bit range; a negative one is kept as it is.
    static ResVersion FromJson(const engine::Json& entry);

    // size as a download counts it: a negative size is 0.
    std::int64_t DownloadSize() const { return size > 0 ? size : 0; }
};

}  // namespace Framework
