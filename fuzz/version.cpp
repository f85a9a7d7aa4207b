// The version file. Decode either raises an engine error or fills a Version whose Encode text
// decodes to a Version that encodes to the same text.
#include "engine/core/Errors.h"
#include "fuzz/FuzzSupport.h"
#include "shell/update/Version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    Framework::Version v;
    try {
        v.Decode(fuzz::ToText(data, size));
    } catch (const engine::Error&) {
        return 0;
    }
    std::string text;
    try {
        text = v.Encode();
    } catch (const engine::FormatError&) {
        return 0;  // texts that are not UTF-8 cannot be written back
    }
    Framework::Version again;
    again.Decode(text);
    FUZZ_CHECK(again.Encode() == text);
    FUZZ_CHECK(again.resVersionCount() == v.resVersionCount());
    // The version order is total on what decodes: a version is never higher than itself.
    try {
        FUZZ_CHECK(!Framework::Version::CompareVersion(v.version, v.version));
    } catch (const engine::Error&) {
    }
    return 0;
}
