#pragma once
// The stored form of a bundle file (".ab"). All numbers are little-endian.
//
//   header (24 bytes)
//     0   8  magic "QBAB" 0D 0A 1A 0A
//     8   4  format version (1)
//     12  4  number of entries
//     16  8  length of the index in bytes
//   index (directly after the header), one record per entry, in the order they were added:
//     2  path length n (1..65535)   n  path (UTF-8, no NUL)
//     1  kind (AssetKind)           8  offset of the data from the start of the file
//     8  length of the data
//   data: the entries' bytes, after the index.
//
// Opening a bundle reads the header and the index only; every entry must lie after the
// index and inside the file, and paths are unique.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetKind.h"
#include "engine/core/Bytes.h"

namespace engine {

class BundleFormat {
public:
    static constexpr std::uint8_t kMagic[8] = {'Q', 'B', 'A', 'B', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kHeaderSize = 24;
    static constexpr std::size_t kMaxPathLength = 65535;
    // Smallest index record: a one-byte path.
    static constexpr std::size_t kMinRecordSize = 2 + 1 + 1 + 8 + 8;

    struct Entry {
        std::string path;
        AssetKind kind = AssetKind::Text;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    struct Header {
        std::uint32_t version = 0;
        std::uint32_t count = 0;
        std::uint64_t indexLength = 0;
    };

    // The header of a file of fileSize bytes. Returns false with the reason in error when the
    // bytes are not a bundle header this engine reads or the index cannot fit in the file.
    static bool ParseHeader(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize, Header& header,
                            std::string& error);
    // The index records. Returns false with the reason in error when a record is malformed,
    // a path repeats, or an entry lies outside [kHeaderSize + indexLength, fileSize].
    static bool ParseIndex(const std::uint8_t* bytes, std::size_t size, const Header& header, std::uint64_t fileSize,
                           std::vector<Entry>& entries, std::string& error);

    // The header and index for entries whose data follows in order (offsets are filled in).
    static Bytes EncodeHeaderAndIndex(std::vector<Entry>& entries);
};

}  // namespace engine
