// Images through stb_image (Texture2D::LoadImage: PNG and JPEG from bundles, files and the
// network) and the Base64 images scripts pass (FileUtil::ConvertStringToTexture2D). A load
// either leaves the texture as it was or gives it a size within Texture2D::kMaxSize and four
// bytes a pixel; Base64 that decodes encodes back to the same bytes.
#include <memory>
#include <string>

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "fuzz/FuzzSupport.h"
#include "shell/res/FileUtil.h"

namespace {

void CheckLoaded(const engine::Texture2D& t, bool loaded, int oldWidth, int oldHeight, std::uint64_t oldRevision) {
    if (!loaded) {
        FUZZ_CHECK(t.width() == oldWidth && t.height() == oldHeight && t.revision() == oldRevision);
        return;
    }
    FUZZ_CHECK(t.width() >= 1 && t.width() <= engine::Texture2D::kMaxSize);
    FUZZ_CHECK(t.height() >= 1 && t.height() <= engine::Texture2D::kMaxSize);
    FUZZ_CHECK(t.pixels().size() == static_cast<std::size_t>(t.width()) * static_cast<std::size_t>(t.height()) * 4);
    FUZZ_CHECK(t.revision() > oldRevision);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    const engine::Bytes bytes = fuzz::ToBytes(data, size);
    {
        engine::Texture2D t(3, 2);
        const std::uint64_t revision = t.revision();
        CheckLoaded(t, t.LoadImage(bytes), 3, 2, revision);
    }
    // The same bytes as the Base64 text a script passes.
    const std::string text(fuzz::ToText(data, size));
    engine::Bytes decoded;
    try {
        decoded = Framework::FileUtil::Base64String2bytes(text);
    } catch (const engine::FormatError&) {
        return 0;
    }
    FUZZ_CHECK(Framework::FileUtil::Base64String2bytes(Framework::FileUtil::Bytes2base64String(decoded)) == decoded);
    std::shared_ptr<engine::Texture2D> t = Framework::FileUtil::ConvertStringToTexture2D(text);
    FUZZ_CHECK(t != nullptr);
    FUZZ_CHECK(t->pixels().size() == static_cast<std::size_t>(t->width()) * static_cast<std::size_t>(t->height()) * 4);
    return 0;
}
