// Skeleton files in both forms refuse JSON nested deeper than engine::kMaxJsonDepth.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Bytes.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/skeletal/BinaryDataParser.h"
#include "engine/skeletal/SkeletonFile.h"

namespace {

using engine::Bytes;
using engine::skeletal::SkeletonFile;

// The same deep text is given to the JSON form, the binary form and the binary parser directly.
TEST(DeepJson, SkeletonFilesRefuseItAsDecodeErrors) {
    // The brackets balance, so the syntax is valid and the nesting is what has to be refused.
    const std::string deep = R"({"name": "Hero", "armature": )" + std::string(150000, '[') + std::string(150000, ']') + "}";
    EXPECT_THROW(SkeletonFile::Parse(std::string_view(deep), 1.0f), engine::DecodeError) << "JSON form";

    // The "DBDT" form with the same payload.
    Bytes binary{'D', 'B', 'D', 'T', 1, 0, 0, 0};
    // The payload length follows the version, low byte first: 300030 is written as FE 93 04 00 in
    // hex.
    const auto n = static_cast<std::uint32_t>(deep.size());
    for (int i = 0; i < 4; ++i) binary.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    binary.insert(binary.end(), deep.begin(), deep.end());
    EXPECT_THROW(SkeletonFile::Parse(binary, 1.0f), engine::DecodeError) << "binary form";
    EXPECT_THROW(engine::skeletal::BinaryDataParser::ParseSkeletonData(binary, 1.0f), engine::DecodeError);
}

}  // namespace
