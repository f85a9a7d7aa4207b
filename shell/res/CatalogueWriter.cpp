/*
 * Packs map headers, array headers and texts into the MessagePack stream, range-checking each size
 * before it is narrowed to 32 bits.
 */
#include "shell/res/CatalogueWriter.h"

#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/Errors.h"

namespace Framework {

namespace {
std::uint32_t Checked(std::size_t n, const char* what) {
    // Without this check a 64-bit size of 4294967296 would narrow to 0, and the header would
    // announce nothing.
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw engine::ArgumentOutOfRangeError(std::string(what) + " of " + std::to_string(n) + " is too large for a catalogue file");
    return static_cast<std::uint32_t>(n);
}
}  // namespace

// The header counts pairs: 2 entries need two keys, each followed by its value.
void CatalogueWriter::Map(std::size_t entries) { packer_.pack_map(Checked(entries, "a map")); }

void CatalogueWriter::List(std::size_t elements) { packer_.pack_array(Checked(elements, "an array")); }

void CatalogueWriter::Text(std::string_view text) {
    packer_.pack_str(Checked(text.size(), "a text"));
    // The bare cast cannot truncate, since Checked has already thrown for a larger size, before
    // the header was packed.
    packer_.pack_str_body(text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace Framework
