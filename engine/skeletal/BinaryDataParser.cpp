/*
 * Unwraps the binary container and leaves the skeleton itself to ObjectDataParser. The header is
 * checked field by field before the payload is touched, and Encode writes a container that
 * ParseSkeletonData can read back.
 */
#include "engine/skeletal/BinaryDataParser.h"

#include <cstring>
#include <string>

#include "engine/core/Errors.h"
#include "engine/skeletal/ObjectDataParser.h"

namespace engine::skeletal {

namespace {
// Builds the number byte by byte, so the result does not depend on the host's byte order: 2C 01 00
// 00 gives 300. The caller must make sure that four bytes are there.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
void PutU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

bool BinaryDataParser::IsBinary(const Bytes& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "DBDT", 4) == 0;
}

std::shared_ptr<SkeletonData> BinaryDataParser::ParseSkeletonData(const Bytes& bytes, float scale) {
    if (!IsBinary(bytes)) throw DecodeError("binary skeleton data: the bytes do not begin with \"DBDT\"");
    if (bytes.size() < kHeaderSize)
        throw DecodeError("binary skeleton data: truncated header (" + std::to_string(bytes.size()) + " of 12 bytes)");
    std::uint32_t version = U32(bytes.data() + 4);
    if (version != kVersion)
        throw DecodeError("binary skeleton data: version " + std::to_string(version) + " is not supported (this engine reads version 1)");
    std::uint32_t length = U32(bytes.data() + 8);
    // The size check above keeps this subtraction from wrapping below zero. Comparing this way
    // also avoids adding the header size to an untested length.
    if (length > bytes.size() - kHeaderSize)
        throw DecodeError("binary skeleton data: truncated payload (" + std::to_string(bytes.size() - kHeaderSize) + " of " +
                          std::to_string(length) + " bytes)");
    const auto* begin = bytes.data() + kHeaderSize;
    Json payload = ParseJson(std::span<const std::uint8_t>(begin, length));
    if (payload.is_discarded()) throw DecodeError("binary skeleton data: the payload is not valid JSON");
    if (!payload.is_object()) throw InvalidCastError("binary skeleton data: the payload is not a JSON object");
    return ObjectDataParser::ParseSkeletonData(payload, scale);
}

Bytes BinaryDataParser::Encode(const Json& skeleton) {
    std::string text = skeleton.dump();
    Bytes out{'D', 'B', 'D', 'T'};
    PutU32(out, kVersion);
    // The length counts the payload alone: an empty object dumps to 2 bytes, giving 14 bytes in
    // all.
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace engine::skeletal
