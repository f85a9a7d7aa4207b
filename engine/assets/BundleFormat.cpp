/*
 * Converts between the stored header and index of a bundle and their in-memory form. ParseHeader
 * must succeed first, since ParseIndex takes its entry count and the start of the data from the
 * parsed Header. Both report failure by returning false with a reason in error, and their output
 * may then be partly filled. EncodeHeaderAndIndex goes the other way and also assigns each entry's
 * offset, so the caller has to write the data in the same order directly after the returned bytes.
 */
#include "engine/assets/BundleFormat.h"

#include <cstring>
#include <unordered_set>

namespace engine {

namespace {

// Goes from the highest byte down, so the bytes 34 12 give 0x12 first and then 0x1234. The result
// does not depend on the machine's byte order.
std::uint64_t ReadLE(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Only the low bytes of v are stored; a value that needs more than the given width loses its upper
// part, so callers must keep it in range.
void WriteLE(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

bool BundleFormat::ParseHeader(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize, Header& header,
                               std::string& error) {
    if (size < kHeaderSize) {
        // The size test comes first so that memcmp does not read past a buffer shorter than the
        // magic. A 10-byte file that starts with the magic is reported as truncated, any other 10
        // bytes as not a bundle.
        error = size < sizeof(kMagic) || std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0
                    ? "not a bundle file (" + std::to_string(size) + " bytes, no bundle header)"
                    : "truncated: the file ends inside the bundle header";
        return false;
    }
    if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0) {
        error = "not a bundle file (bad magic bytes)";
        return false;
    }
    header.version = static_cast<std::uint32_t>(ReadLE(bytes + 8, 4));
    header.count = static_cast<std::uint32_t>(ReadLE(bytes + 12, 4));
    header.indexLength = ReadLE(bytes + 16, 8);
    if (header.version != kVersion) {
        error = "bundle format version " + std::to_string(header.version) + " is not supported (this engine reads version " +
                std::to_string(kVersion) + ")";
        return false;
    }
    // Comparing against the remaining bytes avoids adding to indexLength, which could wrap. The
    // subtraction needs fileSize to be at least kHeaderSize, as it is when the header bytes came
    // from that file.
    if (header.indexLength > fileSize - kHeaderSize) {
        error = "truncated: the index needs " + std::to_string(header.indexLength) + " bytes after the header, the file has " +
                std::to_string(fileSize - kHeaderSize);
        return false;
    }
    // The count is widened before multiplying so the product cannot overflow. It also bounds what
    // ParseIndex reserves: 3 entries need at least 60 bytes, so an index of 59 is refused here.
    if (static_cast<std::uint64_t>(header.count) * kMinRecordSize > header.indexLength) {
        error = "corrupt index: " + std::to_string(header.count) + " entries cannot fit in " +
                std::to_string(header.indexLength) + " bytes";
        return false;
    }
    return true;
}

bool BundleFormat::ParseIndex(const std::uint8_t* bytes, std::size_t size, const Header& header, std::uint64_t fileSize,
                              std::vector<Entry>& entries, std::string& error) {
    entries.clear();
    entries.reserve(header.count);
    const std::uint64_t dataStart = kHeaderSize + header.indexLength;
    std::unordered_set<std::string_view> seen;
    seen.reserve(header.count);
    std::size_t pos = 0;
    for (std::uint32_t i = 0; i < header.count; ++i) {
        auto bad = [&](const std::string& what) {
            error = "corrupt index entry " + std::to_string(i) + ": " + what;
            return false;
        };
        // pos never exceeds size, so the difference cannot wrap; each later read is covered by
        // this check or the one after the path length.
        if (size - pos < 2) return bad("the index ends inside the record");
        std::size_t n = static_cast<std::size_t>(ReadLE(bytes + pos, 2));
        pos += 2;
        if (n == 0) return bad("empty asset path");
        // 17 is what follows the path: one kind byte and two 8-byte numbers.
        if (size - pos < n + 17) return bad("the index ends inside the record");
        Entry e;
        e.path.assign(reinterpret_cast<const char*>(bytes + pos), n);
        pos += n;
        if (e.path.find('\0') != std::string::npos) return bad("asset path contains a NUL byte");
        std::uint8_t kind = bytes[pos++];
        if (!IsAssetKind(kind)) return bad("unknown kind " + std::to_string(kind) + " for \"" + e.path + "\"");
        e.kind = static_cast<AssetKind>(kind);
        e.offset = ReadLE(bytes + pos, 8);
        e.length = ReadLE(bytes + pos + 8, 8);
        pos += 16;
        // The order matters: offset is known to be within the file before it is subtracted. In a
        // 100-byte file, offset 90 with length 10 passes and length 11 fails. An empty entry may
        // sit exactly at the end of the file.
        if (e.offset < dataStart || e.offset > fileSize || e.length > fileSize - e.offset)
            return bad("\"" + e.path + "\" points outside the file (offset " + std::to_string(e.offset) + ", length " +
                       std::to_string(e.length) + ", file " + std::to_string(fileSize) + " bytes)");
        entries.push_back(std::move(e));
    }
    if (pos != size) {
        error = "corrupt index: " + std::to_string(size - pos) + " bytes left after the last entry";
        return false;
    }
    // Runs after all entries are in place because the set holds views into their path strings,
    // which must not move while it is used.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!seen.insert(entries[i].path).second) {
            error = "corrupt index: the asset path \"" + entries[i].path + "\" appears twice";
            return false;
        }
    }
    return true;
}

Bytes BundleFormat::EncodeHeaderAndIndex(std::vector<Entry>& entries) {
    std::uint64_t indexLength = 0;
    // Must match the fields written in the loop below, as the data offsets are computed from this
    // sum.
    for (const auto& e : entries) indexLength += 2 + e.path.size() + 1 + 8 + 8;
    Bytes out;
    out.reserve(kHeaderSize + indexLength);
    for (std::uint8_t b : kMagic) out.push_back(b);
    WriteLE(out, kVersion, 4);
    WriteLE(out, entries.size(), 4);
    WriteLE(out, indexLength, 8);
    // Data is packed without gaps. Paths of 1 and 3 bytes give an index of 20 + 22 = 42 bytes, so
    // the first entry starts at 66; if it is 5 bytes long, the second starts at 71.
    std::uint64_t offset = kHeaderSize + indexLength;
    for (auto& e : entries) {
        e.offset = offset;
        offset += e.length;
        WriteLE(out, e.path.size(), 2);
        for (char c : e.path) out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(e.kind));
        WriteLE(out, e.offset, 8);
        WriteLE(out, e.length, 8);
    }
    return out;
}

}  // namespace engine
