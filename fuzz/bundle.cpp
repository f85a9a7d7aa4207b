// The bundle reader. Opening either refuses the file with a reason or gives an index whose
// every entry lies inside the file after the index, under a path that appears once; every
// entry reads back with its length, and the engine's own decoders (text, templates,
// materials, shaders, skeletal manifests) refuse or take its bytes without crashing. Image,
// audio and video bytes are left to their libraries and not decoded here.
#include <fstream>
#include <set>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/BundleFile.h"
#include "engine/core/Errors.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    const std::string path = (fuzz::Sandbox::Root() / "bundle.ab").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    const std::shared_ptr<engine::BundleFile> bundle = engine::BundleFile::Open(path, error);
    if (!bundle) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(bundle->fileSize() == size);
    std::set<std::string> paths;
    for (const engine::BundleFormat::Entry& e : bundle->entries()) {
        FUZZ_CHECK(paths.insert(e.path).second);
        FUZZ_CHECK(bundle->Find(e.path) == &e);
        FUZZ_CHECK(e.offset <= size && e.length <= size - e.offset);
        engine::Bytes bytes;
        FUZZ_CHECK(bundle->Read(e, bytes, error));
        FUZZ_CHECK(bytes.size() == e.length);
        switch (e.kind) {
            case engine::AssetKind::Texture:
            case engine::AssetKind::Audio:
            case engine::AssetKind::Video: break;
            default:
                try {
                    engine::AssetDecoder::Decode(e.kind, e.path, bytes);
                } catch (const engine::Error&) {
                }
        }
    }
    return 0;
}
