#pragma once
// A decoded version file: one app version and the chain of resource updates published for it,
// oldest first. The file is UTF-8 text holding one JSON object; Encode writes it back compact
// with the keys in their fixed order and drops keys it does not know.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/update/ResVersion.h"

namespace Framework {

class Version {
public:
    Version() = default;

    std::string appUrl;         // download page of the app; empty when the file has none
    std::string version;        // "major.minor.patch"
    std::string resUrl;         // base URL of the resource archives
    std::string foreceVersion;  // kept as read; empty when the file has none
    bool forceUpdate = false;   // kept as read
    std::vector<std::shared_ptr<ResVersion>> listResVersion;
    // Not part of the file: whoever read it sets this when it came from a local file (a
    // development set-up) rather than from a server. Only then may its archives be local files
    // (ArchiveAddress).
    bool readFromLocalFile = false;

    // Fills the fields from a version file text. A text that is not a JSON object is logged
    // as an error and raises engine::DecodeError; so does a missing or null required key or a
    // value of the wrong type. On any error the object is left as it was.
    void Decode(std::string_view args);
    // The file text of the object.
    std::string Encode() const;

    std::int32_t resVersionCount() const { return static_cast<std::int32_t>(listResVersion.size()); }
    // The entry at index; engine::IndexError when out of range.
    std::shared_ptr<ResVersion> GetResVersion(std::int32_t index) const;
    void AddResVersion(std::shared_ptr<ResVersion> entry);
    // Bytes to download for the entries at indexes first to first + count - 1 (clipped to the
    // list): the sum of their sizes, a negative size counting as 0, held at the largest 64-bit
    // value instead of overflowing.
    std::int64_t SumResSize(std::int32_t first, std::int32_t count) const;

    // True when version1 is a higher version than version2, comparing the first three
    // dot-separated parts as decimal numbers. engine::FormatError for a part that is not a
    // 32-bit integer, engine::IndexError for a missing part, each raised only when the
    // comparison reaches that part.
    static bool CompareVersion(std::string_view version1, std::string_view version2);
};

}  // namespace Framework
