// Skeleton files in the binary "DBDT" form: header, payload length, JSON payload, reserved
// tail. The parse either raises an engine error or gives skeleton data, and the JSON form of
// the same payload parses to the same outcome.
#include <cstring>

#include "engine/core/Errors.h"
#include "engine/skeletal/BinaryDataParser.h"
#include "engine/skeletal/SkeletonFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    const engine::Bytes bytes = fuzz::ToBytes(data, size);
    bool binaryOk = false;
    try {
        FUZZ_CHECK(engine::skeletal::BinaryDataParser::ParseSkeletonData(bytes, 1.0f) != nullptr);
        binaryOk = true;
    } catch (const engine::Error&) {
    }
    if (binaryOk) {
        std::uint32_t length;
        std::memcpy(&length, data + 8, 4);
        const engine::Bytes payload(data + 12, data + 12 + length);
        // The same skeleton in the JSON form (unless the payload itself starts with "DBDT").
        if (!engine::skeletal::BinaryDataParser::IsBinary(payload))
            FUZZ_CHECK(engine::skeletal::SkeletonFile::Parse(payload, 1.0f) != nullptr);
    }
    return 0;
}
