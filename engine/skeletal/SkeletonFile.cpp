/*
 * Chooses the parser for a skeleton file by looking at its bytes; both overloads end in the same
 * check.
 */
#include "engine/skeletal/SkeletonFile.h"

#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/skeletal/BinaryDataParser.h"
#include "engine/skeletal/ObjectDataParser.h"

namespace engine::skeletal {

std::shared_ptr<SkeletonData> SkeletonFile::Parse(const Bytes& bytes, float scale) {
    if (BinaryDataParser::IsBinary(bytes)) return BinaryDataParser::ParseSkeletonData(bytes, scale);
    Json raw = ParseJson(std::span<const std::uint8_t>(bytes));
    // This test must precede the object test, since a discarded value is no object either and
    // would raise the wrong error type.
    if (raw.is_discarded()) throw DecodeError("skeleton data: the file is neither \"DBDT\" binary data nor JSON");
    if (!raw.is_object()) throw InvalidCastError("skeleton data: the JSON document is not an object");
    return ObjectDataParser::ParseSkeletonData(raw, scale);
}

std::shared_ptr<SkeletonData> SkeletonFile::Parse(std::string_view text, float scale) {
    // Binary data held in a string view is recognised too.
    return Parse(Bytes(text.begin(), text.end()), scale);
}

}  // namespace engine::skeletal
