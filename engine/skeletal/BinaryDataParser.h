#pragma once
// The binary skeleton form. Bytes, numbers little-endian:
//   0  4  "DBDT"
//   4  4  format version (1)
//   8  4  length n of the payload
//   12 n  the payload: the skeleton in the JSON form (UTF-8), see ObjectDataParser
//   ...   anything after the payload is reserved for binary timeline data and not read
// Parsing is pure: safe on any thread.
#include <cstdint>
#include <memory>

#include "engine/core/Bytes.h"
#include "engine/core/Json.h"
#include "engine/skeletal/SkeletonData.h"

namespace engine::skeletal {

class BinaryDataParser {
public:
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kHeaderSize = 12;

    // True when the bytes begin with "DBDT".
    static bool IsBinary(const Bytes& bytes);
    // Raises engine::DecodeError for a short or damaged header, an unsupported version or a
    // payload that is not JSON; engine::InvalidCastError for a payload that is not an object.
    static std::shared_ptr<SkeletonData> ParseSkeletonData(const Bytes& bytes, float scale = 1.0f);
    // The binary form of a skeleton given in the JSON form.
    static Bytes Encode(const Json& skeleton);
};

}  // namespace engine::skeletal
