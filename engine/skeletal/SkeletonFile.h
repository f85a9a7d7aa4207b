#pragma once
// Parsing of a skeleton file whatever its form: bytes beginning with "DBDT" are the binary
// form, anything else is read as JSON text that must be an object. Pure: safe on any thread.
#include <memory>
#include <string_view>

#include "engine/core/Bytes.h"
#include "engine/skeletal/SkeletonData.h"

namespace engine::skeletal {

class SkeletonFile {
public:
    // Raises engine::DecodeError for text that is not JSON (or a damaged binary file) and
    // engine::InvalidCastError for JSON that is not an object.
    static std::shared_ptr<SkeletonData> Parse(const Bytes& bytes, float scale = 1.0f);
    static std::shared_ptr<SkeletonData> Parse(std::string_view text, float scale = 1.0f);
};

}  // namespace engine::skeletal
