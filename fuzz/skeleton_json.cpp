// Skeleton files in the JSON form (and whatever else is not "DBDT" data): the parse either
// raises an engine error or gives skeleton data.
#include "engine/core/Errors.h"
#include "engine/skeletal/SkeletonFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    try {
        FUZZ_CHECK(engine::skeletal::SkeletonFile::Parse(fuzz::ToText(data, size), 0.01f) != nullptr);
    } catch (const engine::Error&) {
    }
    return 0;
}
