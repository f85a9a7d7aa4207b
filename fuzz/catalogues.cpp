// The four catalogue files. Each decoder either refuses the bytes with engine::DecodeError and
// adds nothing, or reads a catalogue that its own encoder writes back to an image that decodes
// to the same catalogue.
#include "engine/core/Errors.h"
#include "fuzz/FuzzSupport.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/BuildInAddonData.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"

namespace {

template <class Catalogue, class Contents>
void RoundTrip(const engine::Bytes& bytes, Contents contents) {
    Catalogue first;
    try {
        first.Decode(bytes);
    } catch (const engine::DecodeError&) {
        FUZZ_CHECK(contents(first).empty());
        return;
    }
    Catalogue second;
    second.Decode(first.Encode());
    FUZZ_CHECK(contents(first) == contents(second));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    const engine::Bytes bytes = fuzz::ToBytes(data, size);
    RoundTrip<Framework::ResPathData>(bytes, [](auto& c) { return c.GetAllDatas(); });
    RoundTrip<Framework::ResDependData>(bytes, [](auto& c) { return c.GetAllDependData(); });
    RoundTrip<Framework::BuildInAddonData>(bytes, [](auto& c) { return c.GetAllListResPath(); });
    // The add-on list also keeps its keys in file order.
    RoundTrip<Framework::AddonPackData>(bytes, [](auto& c) {
        std::vector<std::pair<std::string, std::string>> ordered;
        for (const auto& key : c.GetAllPackageKey()) ordered.emplace_back(key, c.GetAllPackData().at(key));
        FUZZ_CHECK(ordered.size() == c.GetAllPackData().size());
        return ordered;
    });
    return 0;
}
